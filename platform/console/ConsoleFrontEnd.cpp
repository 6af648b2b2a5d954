// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/ConsoleFrontEnd.h"

#include <cwctype>

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/console/ConsoleCommand.h"
#include "platform/console/ConsoleInput.h"
#include "platform/ui/CFileDialog.h"

namespace platform::console {

using platform::ui::ControlKind;
using platform::ui::ControlState;
using platform::ui::PressOutcome;
using platform::ui::WindowHandle;

namespace {

// Captions compare without case and without the '&' that marks a mnemonic.
std::wstring captionKey(const std::wstring& caption) {
    // For example, "&Read All" and "read all" both give the key "read all".
    std::wstring key;
    for (wchar_t c : caption) {
        if (c != L'&') key += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return key;
}

bool isNumber(const std::string& text) {
    // At most nine digits, so the stoi calls in press cannot overflow an int.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string flag(bool value) { return value ? "1" : "0"; }

// The box's icon, so a script tells a failure ("Read Failed!") from a notice.
const char* iconWord(uint32_t type) {
    // Only the type's second hex digit is read, so bits outside it leave the word unchanged; for
    // example, 0x34 gives "warning".
    switch (type & 0xF0) {
    case 0x00: return "none";
    case 0x10: return "stop";
    case 0x20: return "question";
    case 0x30: return "warning";
    case 0x40: return "information";
    default: return "other";
    }
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(int inputFd, std::FILE* output) : output_(output) {
    // Both callbacks run on the reader's thread. A line is counted in pendingLines_ before it is
    // posted, so inputOver stays false until the window thread has taken it, even when the end of
    // input follows at once.
    reader_ = std::make_unique<ConsoleInput>(
        inputFd,
        [this](const std::string& line, bool tooLong) {
            ++pendingLines_;
            core_.post([this, taken = InputLine{line, tooLong}] { takeInput(taken); });
        },
        [this] { core_.update([this] { inputEnded_ = true; }); });
}

ConsoleFrontEnd::~ConsoleFrontEnd() {
    // The reader stops first, so no callback posts to the core while the core shuts down, and the
    // shutdown lets go every thread still waiting in a box.
    reader_.reset();
    core_.shutdown();
}

bool ConsoleFrontEnd::isWindowThread() const { return core_.isWindowThread(); }

// Serialised by outputMutex_ because messageBox also prints from threads other than the window
// thread.
void ConsoleFrontEnd::emit(const std::string& line) {
    std::lock_guard lock(outputMutex_);
    std::fputs(line.c_str(), output_);
    std::fputc('\n', output_);
    // A script waits for each line; it must not sit in a buffer.
    std::fflush(output_);
}

void ConsoleFrontEnd::runOnWindowThread(const std::function<void()>& work) { core_.request(work); }

void ConsoleFrontEnd::serveUntil(const std::function<bool()>& finished) {
    // The idle step acts only after the end of input; while input continues it asks for no wake-up
    // of its own.
    core_.runLoop(finished, [this]() -> std::optional<Clock::time_point> {
        return inputOver() ? afterInputEnded() : Clock::time_point::max();
    });
}

std::optional<ConsoleFrontEnd::Clock::time_point> ConsoleFrontEnd::afterInputEnded() {
    core_.update([this] {
        // Every open box on any thread is released at once, because nobody is left to type ok.
        for (OpenBox* box : boxes_) box->answered = true;
        boxes_.clear();
    });
    if (fileDialog_ != nullptr) {
        fileDialog_->answered = true;
        fileDialog_ = nullptr;
    }
    if (choice_ != nullptr) {
        choice_->answered = true;
        choice_ = nullptr;
    }
    WindowHandle window = platform::ui::NoWindow;
    // While a box, file dialog or choice loop runs on this thread, no close goes out. Those were
    // just marked answered, so their loops can end and a later idle step reaches the dialog.
    Dialog* dialog = nestedLoops_ == 0 ? runningDialog(&window) : nullptr;
    if (dialog == nullptr) return Clock::time_point::max();
    auto now = Clock::now();
    // For example, with a close sent at t=0, an idle step at t=400 ms returns t=1000 ms, and at
    // t=1000 ms another close goes out.
    if (lastRepeatedClose_ && now - *lastRepeatedClose_ < CloseRepeat) return *lastRepeatedClose_ + CloseRepeat;
    lastRepeatedClose_ = now;
    if (auto* events = core_.events(window)) events->closeRequest();
    return std::nullopt;
}

ConsoleFrontEnd::Dialog* ConsoleFrontEnd::runningDialog(WindowHandle* handle) {
    // Walks the map from the highest handle down and takes the first modal dialog that has not
    // ended.
    for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
        if (it->second.modal && !it->second.ended) {
            if (handle != nullptr) *handle = it->first;
            return &it->second;
        }
    }
    return nullptr;
}

void ConsoleFrontEnd::takeInput(const InputLine& line) {
    // Counted down first, so even an ignored or invalid line stops holding inputOver false.
    --pendingLines_;
    if (line.tooLong) {
        emit("ERROR " + quote("input line longer than " + std::to_string(ConsoleInput::MaxLineBytes) +
                              " bytes ignored"));
        return;
    }
    ConsoleCommand command = parseConsoleCommand(line.text);
    using Kind = ConsoleCommand::Kind;
    switch (command.kind) {
    case Kind::Nothing: return;
    case Kind::Invalid: emit("ERROR " + quote(command.error)); return;
    case Kind::AnswerBox: {
        bool answered = false;
        // Runs under the core's lock because boxes_ is shared with the threads that open boxes,
        // and ok answers the oldest box first.
        core_.update([&] {
            if (boxes_.empty()) return;
            boxes_.front()->answered = true;
            boxes_.pop_front();
            answered = true;
        });
        if (!answered) emit("ERROR " + quote("ok: no message box is open"));
        return;
    }
    case Kind::ChooseFile:
        if (fileDialog_ == nullptr) {
            emit("ERROR " + quote(line.text + ": no file dialog is open"));
            return;
        }
        // Clearing fileDialog_ keeps a second file line from answering the same dialog again.
        fileDialog_->path = platform::fromUtf8(command.argument);
        fileDialog_->answered = true;
        fileDialog_ = nullptr;
        return;
    case Kind::ChooseItem:
        if (choice_ == nullptr) {
            emit("ERROR " + quote(line.text + ": no choice is open"));
            return;
        }
        // The parser guarantees an item of at least 1, so with 3 items, choose 3 gives index 2 and
        // choose 4 is refused.
        if (command.item > choice_->items) {
            emit("ERROR " + quote(line.text + ": there are " + std::to_string(choice_->items) + " items"));
            return;
        }
        choice_->chosen = command.item - 1;
        choice_->answered = true;
        choice_ = nullptr;
        return;
    case Kind::Cancel:
        // The newest of the two, as a window has only one in front.
        if (choice_ != nullptr) {
            choice_->answered = true;
            choice_ = nullptr;
        } else if (fileDialog_ != nullptr) {
            fileDialog_->answered = true;
            fileDialog_ = nullptr;
        } else {
            emit("ERROR " + quote(line.text + ": no file dialog or choice is open"));
        }
        return;
    default: break;
    }

    // The remaining inputs act on the dialog, which a box or file dialog of the window thread
    // keeps from taking them, as a modal box does in a window.
    if (choice_ != nullptr) {
        emit("ERROR " + quote(line.text + ": a choice is open; answer it with choose or cancel first"));
        return;
    }
    // A box opened on another thread does not raise nestedLoops_, so only this thread's boxes,
    // file dialogs and choices hold back dialog inputs.
    if (nestedLoops_ > 0) {
        emit("ERROR " + quote(line.text + ": a message box is open; answer it with ok first"));
        return;
    }
    WindowHandle window = platform::ui::NoWindow;
    Dialog* dialog = runningDialog(&window);
    // A running dialog that has no events in the core is treated as no dialog running.
    platform::ui::DialogEvents* events = dialog != nullptr ? core_.events(window) : nullptr;
    if (events == nullptr) {
        emit("ERROR " + quote(line.text + ": no dialog is running"));
        return;
    }
    switch (command.kind) {
    case Kind::Press: press(window, *dialog, command.argument); return;
    case Kind::OkCommand: events->okCommand(); return;
    case Kind::CancelCommand: events->cancelCommand(); return;
    case Kind::Close: events->closeRequest(); return;
    default: return;
    }
}

void ConsoleFrontEnd::press(WindowHandle window, Dialog& dialog, const std::string& which) {
    const ControlState* found = nullptr;
    // A number is always taken as an id and never as a caption, so press 2 never matches a button
    // captioned "2".
    if (isNumber(which)) {
        int id = std::stoi(which);
        for (const auto& control : dialog.controls->states()) {
            if (control.id == id) {
                found = &control;
                break;
            }
        }
    } else {
        // Of several buttons with the caption, the first one that can be pressed.
        std::wstring key = captionKey(platform::fromUtf8(which));
        for (const auto& control : dialog.controls->states()) {
            if (control.kind != ControlKind::PushButton || captionKey(control.text) != key) continue;
            // The first match is kept unless it is hidden or disabled and a later match is both
            // visible and enabled.
            if (found == nullptr || (!(found->visible && found->enabled) && control.visible && control.enabled)) {
                found = &control;
            }
        }
    }
    std::string what = "press " + which;
    auto* events = core_.events(window);
    if (events == nullptr) return;
    // The dialog decides whether the press counts; the console only words its answer.
    const int id = found != nullptr ? found->id : (isNumber(which) ? std::stoi(which) : -1);
    const auto outcome = id >= 0 ? events->buttonPressed(id) : PressOutcome::NoSuchButton;
    switch (outcome) {
    case PressOutcome::Taken: return;
    case PressOutcome::NoSuchButton: emit("ERROR " + quote(what + ": the dialog has no such button")); return;
    case PressOutcome::Hidden:
        emit("ERROR " + quote(what + ": button " + std::to_string(id) + " is hidden"));
        return;
    case PressOutcome::Disabled:
        emit("ERROR " + quote(what + ": button " + std::to_string(id) + " is disabled"));
        return;
    }
}

WindowHandle ConsoleFrontEnd::createDialog(const platform::ui::DialogControls& controls,
                                           platform::ui::DialogEvents& events) {
    const platform::ui::DialogTemplate& dialogTemplate = controls.dialogTemplate();
    WindowHandle window = core_.addDialog(events);
    // The entry starts not shown, not modal and not ended, and runModal marks it modal later.
    dialogs_[window].controls = &controls;
    emit("DIALOG " + std::to_string(dialogTemplate.id) + " " + quote(dialogTemplate.caption));
    // A dialog created visible prints its WINDOW line right after its DIALOG line, because shown
    // goes from false to true.
    if ((dialogTemplate.styles & platform::ui::DialogStyle::Visible) != 0) showWindow(window, true);
    return window;
}

void ConsoleFrontEnd::destroyDialog(WindowHandle window) {
    core_.removeDialog(window);
    dialogs_.erase(window);
}

int ConsoleFrontEnd::runModal(WindowHandle window) {
    auto found = dialogs_.find(window);
    if (found == dialogs_.end()) return -1;
    found->second.modal = true;
    // The loop runs until endModal marks this dialog ended, serving input, timers and any nested
    // boxes meanwhile.
    serveUntil([&] { return dialogs_[window].ended; });
    Dialog& dialog = dialogs_[window];
    dialog.modal = false;
    // Only now has the dialog ended: a box it showed when it was asked to end is answered first.
    emit("END " + std::to_string(dialog.result));
    return dialog.result;
}

void ConsoleFrontEnd::endModal(WindowHandle window, int result) {
    auto found = dialogs_.find(window);
    // A second endModal is ignored, so the first result stands.
    if (found == dialogs_.end() || found->second.ended) return;
    found->second.ended = true;
    found->second.result = result;
    core_.dialogEnded(window);
}

void ConsoleFrontEnd::postCloseRequest(WindowHandle window) { core_.postClose(window); }

void ConsoleFrontEnd::post(std::function<void()> task) { core_.post(std::move(task)); }

void ConsoleFrontEnd::controlChanged(WindowHandle window, const ControlState& state, platform::ui::ControlChanges changes) {
    using namespace platform::ui::ControlChange;
    // Changes for a window that createDialog did not make print nothing.
    if (dialogs_.find(window) == dialogs_.end()) return;
    std::string id = std::to_string(state.id);
    if (changes & Visible) {
        emit("SHOW " + id + " " + flag(state.visible));
        // What a control shows when it appears is news too.
        if (state.visible && !state.text.empty() && !(changes & Text)) emit("TEXT " + id + " " + quote(state.text));
    }
    // The text of a hidden control is not printed; it comes out with the SHOW line when the
    // control appears.
    if ((changes & Text) && state.visible) emit("TEXT " + id + " " + quote(state.text));
    if (changes & Enabled) emit("ENABLE " + id + " " + flag(state.enabled));
    if (state.kind == ControlKind::ProgressBar && (changes & Position)) {
        emit("PROGRESS " + id + " " + std::to_string(state.position));
    }
}

void ConsoleFrontEnd::showWindow(WindowHandle window, bool shown) {
    auto found = dialogs_.find(window);
    // Setting the same state again prints nothing, so a window's WINDOW lines alternate between 1
    // and 0.
    if (found == dialogs_.end() || found->second.shown == shown) return;
    found->second.shown = shown;
    emit("WINDOW " + std::to_string(found->second.controls->dialogTemplate().id) + " " + flag(shown));
}

void ConsoleFrontEnd::setTimer(WindowHandle window, uint32_t timerId, uint32_t periodMs) {
    core_.setTimer(window, timerId, periodMs);
}

void ConsoleFrontEnd::killTimer(WindowHandle window, uint32_t timerId) { core_.killTimer(window, timerId); }

int ConsoleFrontEnd::messageBox(WindowHandle, const std::wstring& text, const std::wstring& title, uint32_t type) {
    OpenBox box;
    bool opened = false;
    // Open before its line goes out: a script answers as soon as it has read the line.
    core_.update([&] {
        // Once input has ended, the box is still printed but answers OK at once, because nobody
        // could answer it.
        if (inputOver()) return;
        boxes_.push_back(&box);
        opened = true;
    });
    emit("BOX " + quote(title) + " " + quote(text) + " " + iconWord(type));
    if (!opened) return platform::IdOk;
    // On the window thread, the loop nests, so the dialog's timers and posts keep running while
    // the box waits, and nestedLoops_ keeps dialog inputs out meanwhile.
    if (!isWindowThread()) {
        // Only this thread waits; false means the front end is going away, and so is the box.
        core_.waitOffThread([&] { return box.answered; });
        return platform::IdOk;
    }
    ++nestedLoops_;
    serveUntil([&] { return box.answered; });
    --nestedLoops_;
    return platform::IdOk;
}

std::optional<std::wstring> ConsoleFrontEnd::fileOpenDialog(WindowHandle, const platform::ui::FileOpenRequest& request) {
    emit("FILE " + quote(request.title) + " " + quote(CFileDialog::JoinFilter(request.filters)) + " " +
         quote(request.initialName));
    // Only one file dialog is open at a time; a second one, or one after input has ended, is
    // printed and returns nothing at once.
    if (inputOver() || fileDialog_ != nullptr) return std::nullopt;
    OpenFileDialog dialog;
    fileDialog_ = &dialog;
    ++nestedLoops_;
    serveUntil([&] { return dialog.answered; });
    --nestedLoops_;
    // A cancel or the end of input leaves path empty, so nothing comes back.
    return dialog.path;
}

std::optional<size_t> ConsoleFrontEnd::choiceDialog(WindowHandle, const platform::ui::ChoiceRequest& request) {
    std::string line = "CHOICE " + quote(request.title) + " " + quote(request.text);
    for (const std::wstring& item : request.items) line += " " + quote(item);
    emit(line);
    // A choice with no items is printed but returns nothing, because choose could never answer it.
    if (inputOver() || choice_ != nullptr || request.items.empty()) return std::nullopt;
    OpenChoice choice;
    choice.items = request.items.size();
    choice_ = &choice;
    ++nestedLoops_;
    serveUntil([&] { return choice.answered; });
    --nestedLoops_;
    // For example, choose 2 gives 1, while cancel or the end of input gives nothing.
    return choice.chosen;
}

}  // namespace platform::console
