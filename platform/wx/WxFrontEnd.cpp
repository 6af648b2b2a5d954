// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wx/WxFrontEnd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "platform/DeviceNames.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/wx/DialogWindow.h"
#include "platform/wx/FileFilterList.h"
#include "platform/wx/MessageBoxWindow.h"
#include "platform/wx/ProgramIcon.h"

namespace platform::wx {

using platform::ui::NoWindow;
using platform::ui::WindowHandle;

// Its tick is posted, not handled in the toolkit's timer callback, so a handler that opens a box
// (a nested loop) does not hold this timer's own source up.
class WxFrontEnd::WakeTimer : public wxTimer {
public:
    // Holds a reference only; the front end owns this timer through wakeTimer_ and stops it before
    // it goes.
    explicit WakeTimer(WxFrontEnd& owner) : owner_(owner) {}
    void Notify() override {
        // At most one serveTimers is posted at a time; serveTimers clears the flag first thing.
        if (owner_.timerTickPosted_) return;
        owner_.timerTickPosted_ = true;
        wxTheApp->CallAfter([this] { owner_.serveTimers(); });
    }

private:
    WxFrontEnd& owner_;
};

// The core calls queued once for each item it queues and timersChanged whenever its timers change;
// both are turned into work on the toolkit's loop.
WxFrontEnd::WxFrontEnd()
    : core_({.queued = [this] { wxTheApp->CallAfter([this] { serveOne(); }); },
             .timersChanged = [this] { rearmTimer(); },
             .now = {}}) {
    // Made after core_, so a timersChanged call before this point finds wakeTimer_ null, and
    // rearmTimer returns at once.
    wakeTimer_ = std::make_unique<WakeTimer>(*this);
}

// Order matters: the core lets waiting threads go first, the timer stops before the dialogs it
// serves are gone, each dialog leaves the core before its window is destroyed, and wxEntryCleanup
// comes last, after every toolkit object of ours.
WxFrontEnd::~WxFrontEnd() {
    // Whoever still waits for the window thread is let go: no loop will serve it any more.
    core_.shutdown();
    wakeTimer_->Stop();
    for (auto& [handle, window] : dialogs_) {
        core_.removeDialog(handle);
        window->detach();
        window->Destroy();
    }
    dialogs_.clear();
    wakeTimer_.reset();
    wxEntryCleanup();
}

bool WxFrontEnd::isWindowThread() const { return core_.isWindowThread(); }

void WxFrontEnd::runOnWindowThread(const std::function<void()>& work) { core_.request(work); }

void WxFrontEnd::serveOne() {
    // While paintShown runs, a wake-up is only counted; paintShown posts it again afterwards.
    if (painting_) {
        ++heldItems_;
        return;
    }
    core_.serveQueued();
}

void WxFrontEnd::paintShown(DialogWindow& dialog) {
    // Long enough for a window manager to map the window, short enough not to be noticed.
    constexpr int PaintLimitMs = 500;
    painting_ = true;
    dialog.paintShown(PaintLimitMs);
    painting_ = false;
    // One new wake-up for each held one: three items queued during the paint give three posted
    // serveOne calls.
    for (; heldItems_ > 0; --heldItems_) wxTheApp->CallAfter([this] { serveOne(); });
    if (heldTimer_) {
        heldTimer_ = false;
        rearmTimer();
    }
}

void WxFrontEnd::rearmTimer() {
    if (!wakeTimer_) return;
    auto due = core_.nextTimerDue();
    if (!due) {
        wakeTimer_->Stop();
        return;
    }
    // Rounded up, so the timer never fires before the due time, and clamped to at least 1 ms and
    // at most the largest int: due in 2.3 ms waits 3 ms, and overdue by 5 ms waits 1 ms.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - platform::ui::WindowThreadCore::Clock::now());
    wakeTimer_->StartOnce(static_cast<int>(std::clamp<int64_t>(wait.count(), 1, 0x7fffffff)));
}

void WxFrontEnd::serveTimers() {
    // Cleared first, so the next tick of the toolkit's timer may post again even if a handler
    // below opens a nested loop.
    timerTickPosted_ = false;
    // A tick during paintShown is remembered and turned into a re-arm once the paint is done.
    if (painting_) {
        heldTimer_ = true;
        return;
    }
    // A due timer re-arms the toolkit's timer itself, before its handler runs.
    if (!core_.fireDueTimer()) rearmTimer();
}

WindowHandle WxFrontEnd::createDialog(const platform::ui::DialogControls& controls, platform::ui::DialogEvents& events) {
    // The core hands out the handle; the map holds the DialogWindow by raw pointer until
    // destroyDialog or the destructor calls Destroy on it.
    WindowHandle handle = core_.addDialog(events);
    dialogs_[handle] = new DialogWindow(handle, controls, events);
    return handle;
}

void WxFrontEnd::destroyDialog(WindowHandle window) {
    auto found = dialogs_.find(window);
    // An unknown or already destroyed handle is ignored.
    if (found == dialogs_.end()) return;
    DialogWindow* dialog = found->second;
    // Out of the map and the core before anything else, so lookups by this handle find nothing
    // from here on.
    dialogs_.erase(found);
    core_.removeDialog(window);
    dialog->detach();
    // Hidden now, since the deletion itself waits.
    dialog->Hide();
    // Deleted by wxWidgets once the loop is idle: an event of it may still be on the stack.
    dialog->Destroy();
}

int WxFrontEnd::runModal(WindowHandle window) {
    DialogWindow* dialog = this->dialog(window);
    if (dialog == nullptr) {
        // -1 tells the caller no loop ran.
        std::fprintf(stderr, "window: no dialog %u to run\n", window);
        return -1;
    }
    // The handle stays on loops_ for the loop's whole run, so finishEnds knows which loop is
    // innermost.
    loops_.push_back(window);
    int result = dialog->runModal();
    loops_.pop_back();
    // An endModal for an outer dialog that came while this loop ran can be finished now.
    nestedLoopDone();
    return result;
}

void WxFrontEnd::endModal(WindowHandle window, int result) {
    DialogWindow* dialog = this->dialog(window);
    if (dialog == nullptr) return;
    // The core learns of the end at once; the loop itself ends later, in finishEnds.
    core_.dialogEnded(window);
    dialog->requestEnd(result);
    // Once the event being handled is done; ending a loop that is not the innermost one would
    // end the wrong loop, so finishEnds waits for that.
    wxTheApp->CallAfter([this] { finishEnds(); });
}

void WxFrontEnd::finishEnds() {
    // Nothing to end when no loop runs or the innermost is a box or a standard dialog;
    // nestedLoopDone calls this again when such a loop returns.
    if (loops_.empty() || loops_.back() == NoWindow) return;
    if (DialogWindow* dialog = this->dialog(loops_.back())) dialog->finishModal();
}

void WxFrontEnd::nestedLoopDone() {
    if (!loops_.empty()) wxTheApp->CallAfter([this] { finishEnds(); });
}

void WxFrontEnd::postCloseRequest(WindowHandle window) { core_.postClose(window); }

// The core's wake-up hook reaches the toolkit's loop from any thread (CallAfter).
void WxFrontEnd::post(std::function<void()> task) { core_.post(std::move(task)); }

void WxFrontEnd::paintOutsideLoops(DialogWindow& dialog) {
    // The painting_ test keeps paintShown from being entered again from within itself.
    if (loops_.empty() && dialog.IsShown() && !painting_) paintShown(dialog);
}

void WxFrontEnd::controlChanged(WindowHandle window, const platform::ui::ControlState& state,
                                platform::ui::ControlChanges changes) {
    DialogWindow* dialog = this->dialog(window);
    if (dialog == nullptr) return;
    dialog->mirror(state, changes);
    paintOutsideLoops(*dialog);
}

void WxFrontEnd::placeWindow(WindowHandle window, const platform::ui::WindowPlacement& placement) {
    DialogWindow* dialog = this->dialog(window);
    if (dialog == nullptr) return;
    dialog->place(placement);
    paintOutsideLoops(*dialog);
}

void WxFrontEnd::showWindow(WindowHandle window, bool shown) {
    DialogWindow* dialog = this->dialog(window);
    if (dialog == nullptr) return;
    dialog->showWindow(shown);
    paintOutsideLoops(*dialog);
}

void WxFrontEnd::centreWindow(WindowHandle window) {
    DialogWindow* dialog = this->dialog(window);
    if (dialog == nullptr) return;
    dialog->centre();
    paintOutsideLoops(*dialog);
}

const wxIcon& WxFrontEnd::programIcon(bool large) {
    auto& icon = large ? largeIcon_ : smallIcon_;
    // Each size is drawn once, on first use, and kept.
    if (!icon) icon = std::make_unique<wxIcon>(ProgramIcon::draw(large ? ProgramIcon::LargeSize : ProgramIcon::SmallSize));
    return *icon;
}

void WxFrontEnd::setIcon(WindowHandle window, int iconResource, bool large) {
    DialogWindow* dialog = this->dialog(window);
    if (dialog == nullptr) return;
    // Only the program's own icon resource exists.
    if (iconResource != ProgramIcon::Resource) {
        std::fprintf(stderr, "window: there is no icon resource %d; the window keeps its icon\n", iconResource);
        return;
    }
    dialog->setIcon(programIcon(large), large);
}

void WxFrontEnd::repaintNow(WindowHandle window) {
    if (DialogWindow* dialog = this->dialog(window)) dialog->repaintNow();
}

void WxFrontEnd::setTimer(WindowHandle window, uint32_t timerId, uint32_t periodMs) {
    core_.setTimer(window, timerId, periodMs);
}

void WxFrontEnd::killTimer(WindowHandle window, uint32_t timerId) { core_.killTimer(window, timerId); }

int WxFrontEnd::messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& title, uint32_t type) {
    if (isWindowThread()) return showBox(owner, text, title, type);
    // Stays IdOk when the request cannot be run.
    int answer = platform::IdOk;
    if (!core_.request([&] { answer = showBox(owner, text, title, type); })) {
        // The windows are gone (the program is ending): the text must not be lost.
        std::fprintf(stderr, "%s: %s\n", platform::toUtf8(title).c_str(), platform::toUtf8(text).c_str());
    }
    return answer;
}

int WxFrontEnd::showBox(WindowHandle owner, const std::wstring& text, const std::wstring& title, uint32_t type) {
    // The box lives on this stack frame and is on boxes_ and loops_ only while it runs, so
    // frontBox and finishEnds see it just then; an unknown owner handle gives a null owner.
    MessageBoxWindow box(dialog(owner), text, title, type);
    boxes_.push_back(&box);
    loops_.push_back(NoWindow);
    int answer = box.run();
    loops_.pop_back();
    boxes_.pop_back();
    nestedLoopDone();
    return answer;
}

std::optional<std::wstring> WxFrontEnd::fileOpenDialog(WindowHandle owner,
                                                       const platform::ui::FileOpenRequest& request) {
    if (isWindowThread()) return showFileDialog(owner, request);
    // Stays empty when the request cannot be run, the same as a cancel.
    std::optional<std::wstring> chosen;
    core_.request([&] { chosen = showFileDialog(owner, request); });
    return chosen;
}

std::optional<std::wstring> WxFrontEnd::showFileDialog(WindowHandle owner,
                                                       const platform::ui::FileOpenRequest& request) {
    // The initial name is a device name ("\My Document"): it starts the dialog in the host
    // folder standing for it, or in its parent with the name filled in.
    namespace fs = std::filesystem;
    fs::path initial = platform::hostFilePath(request.initialName);
    // The error_code form reports failure instead of throwing; a path that cannot be examined
    // counts as no folder.
    std::error_code error;
    wxString folder;
    wxString file;
    if (fs::is_directory(initial, error)) {
        folder = wxString::FromUTF8(initial.string());
    } else {
        folder = wxString::FromUTF8(initial.parent_path().string());
        file = wxString::FromUTF8(initial.filename().string());
    }
    wxFileDialog chooser(dialog(owner), wxString(request.title), folder, file,
                         wxString(FileFilterList::toWildcard(request.filters)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    loops_.push_back(NoWindow);
    // The outer pointer is put back afterwards, so openFileDialog always names the innermost open
    // one.
    wxDialog* outer = fileDialog_;
    fileDialog_ = &chooser;
    int answer = chooser.ShowModal();
    fileDialog_ = outer;
    loops_.pop_back();
    nestedLoopDone();
    if (answer != wxID_OK) return std::nullopt;
    return chooser.GetPath().ToStdWstring();
}

std::optional<size_t> WxFrontEnd::choiceDialog(WindowHandle owner, const platform::ui::ChoiceRequest& request) {
    if (isWindowThread()) return showChoice(owner, request);
    std::optional<size_t> chosen;
    core_.request([&] { chosen = showChoice(owner, request); });
    return chosen;
}

std::optional<size_t> WxFrontEnd::showChoice(WindowHandle owner, const platform::ui::ChoiceRequest& request) {
    // An empty list gives no choice, without showing anything.
    if (request.items.empty()) return std::nullopt;
    wxArrayString items;
    for (const std::wstring& item : request.items) items.Add(wxString(item));
    wxSingleChoiceDialog chooser(dialog(owner), wxString(request.text), wxString(request.title), items);
    chooser.SetSelection(0);
    loops_.push_back(NoWindow);
    wxDialog* outer = choiceDialog_;
    choiceDialog_ = &chooser;
    const int answer = chooser.ShowModal();
    choiceDialog_ = outer;
    loops_.pop_back();
    nestedLoopDone();
    // A cancel or no selection gives no choice.
    if (answer != wxID_OK || chooser.GetSelection() < 0) return std::nullopt;
    return static_cast<size_t>(chooser.GetSelection());
}

DialogWindow* WxFrontEnd::dialog(WindowHandle window) const {
    auto found = dialogs_.find(window);
    return found != dialogs_.end() ? found->second : nullptr;
}

// The map is ordered by handle, so this is the dialog with the largest handle.
DialogWindow* WxFrontEnd::newestDialog() const { return dialogs_.empty() ? nullptr : dialogs_.rbegin()->second; }

// Boxes are pushed as they open, so the last one is the innermost.
MessageBoxWindow* WxFrontEnd::frontBox() const { return boxes_.empty() ? nullptr : boxes_.back(); }

}  // namespace platform::wx
