// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/window/WindowTestHook.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/module.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "platform/Text.h"
#include "platform/ui/FrontEnd.h"
#include "platform/wx/DialogWindow.h"
#include "platform/wx/MessageBoxWindow.h"
#include "platform/wx/WxFrontEnd.h"

namespace window_tests {

using platform::ui::ControlKind;
using platform::wx::DialogWindow;
using platform::wx::MessageBoxWindow;
using platform::wx::WxFrontEnd;

namespace {

// The interval of the hook's repeating timer, in milliseconds.
constexpr int PollMs = 100;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable yields "", so unset and empty are treated alike.
    return value != nullptr ? value : "";
}

const char* kindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::PushButton: return "button";
    case ControlKind::Edit: return "edit";
    case ControlKind::Static: return "static";
    case ControlKind::ProgressBar: return "progress";
    case ControlKind::ComboBox: return "combo";
    }
    // Reached only for a kind the switch does not list.
    return "unknown";
}

// Writes one line for the dialog and then one line per control. Booleans come out as 0 or 1, and
// icons is two digits, for icon(true) and then icon(false), each 1 when that icon is valid.
void describeDialog(const DialogWindow& dialog, std::ostream& out) {
    wxRect frame = dialog.GetScreenRect();
    wxSize client = dialog.GetClientSize();
    out << "dialog handle=" << dialog.handle() << " template=" << dialog.dialogTemplate().id
        << " caption=" << platform::quote(dialog.GetTitle().ToStdWstring()) << " shown=" << dialog.IsShown()
        << " modal=" << dialog.IsModal() << " enabled=" << dialog.IsEnabled()
        << " topmost=" << dialog.HasFlag(wxSTAY_ON_TOP) << " closebox=" << dialog.HasFlag(wxCLOSE_BOX)
        << " icons=" << dialog.icon(true).IsOk() << dialog.icon(false).IsOk() << " frame=" << frame.x << ','
        << frame.y << ',' << frame.width << ',' << frame.height << " client=" << client.x << ',' << client.y
        << " font=" << platform::quote(dialog.GetFont().GetFaceName().ToStdWstring())
        << " fontpx=" << dialog.GetFont().GetPixelSize().y << '\n';
    // The control windows run parallel to the template's controls, so window i was made from
    // controls[i].
    const auto& controls = dialog.controlWindows();
    for (size_t i = 0; i < controls.size(); ++i) {
        wxWindow* control = controls[i];
        const auto& made = dialog.dialogTemplate().controls[i];
        wxRect at = control->GetRect();
        wxString text;
        // Text entries report their value. Other controls except progress bars report their label
        // without mnemonics, and a progress bar has no text.
        if (auto* entry = dynamic_cast<wxTextEntry*>(control)) {
            text = entry->GetValue();
        } else if (made.kind != ControlKind::ProgressBar) {
            text = static_cast<const wxControl*>(control)->GetLabelText();
        }
        // The text is measured with the control's own font, and empty text measures 0, 0.
        wxClientDC dc(control);
        dc.SetFont(control->GetFont());
        wxSize extent = text.empty() ? wxSize(0, 0) : dc.GetMultiLineTextExtent(text);
        out << "control index=" << i << " id=" << made.id << " kind=" << kindName(made.kind)
            << " text=" << platform::quote(text.ToStdWstring()) << " shown=" << control->IsShown()
            << " enabled=" << control->IsEnabled() << " rect=" << at.x << ',' << at.y << ',' << at.width << ','
            << at.height << " textsize=" << extent.x << ',' << extent.y;
        // Only buttons get default=, which is 1 for the dialog's default item.
        if (auto* button = dynamic_cast<wxButton*>(control)) out << " default=" << (dialog.GetDefaultItem() == button);
        if (auto* gauge = dynamic_cast<wxGauge*>(control)) {
            out << " range=" << gauge->GetRange() << " value=" << gauge->GetValue();
        }
        if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
            out << " items=";
            // Items are quoted and joined with commas, as in "COM1","COM2", followed by the
            // selection index.
            for (unsigned n = 0; n < combo->GetCount(); ++n)
                out << (n ? "," : "") << platform::quote(combo->GetString(n).ToStdWstring());
            out << " selected=" << combo->GetSelection();
        }
        out << '\n';
    }
}

// The front end of this program while it runs on the window; null before and after.
WxFrontEnd* windowFrontEnd() {
    // Null when no front end exists or when it is not the wx one.
    return platform::ui::hasFrontEnd() ? dynamic_cast<WxFrontEnd*>(&platform::ui::frontEnd()) : nullptr;
}

// Watches and drives the program from the toolkit's timer, which ticks in every loop the window
// thread runs, boxes' loops included.
class TestHook : public wxTimer {
public:
    // The timer starts repeating at PollMs as soon as the hook exists.
    TestHook(std::string dumpPath, std::string scriptPath)
        : dumpPath_(std::move(dumpPath)), scriptPath_(std::move(scriptPath)) {
        Start(PollMs);
    }
    ~TestHook() override { Stop(); }

    void Notify() override {
        // Commands run from the loop, not inside the toolkit's timer callback, and one at a time:
        // a command that opens a loop of its own must not be run again by that loop's ticks.
        if (running_) return;
        running_ = true;
        // running_ is cleared only after the queued work has finished, so ticks that come while it
        // runs are skipped.
        CallAfter([this] {
            if (WxFrontEnd* frontEnd = windowFrontEnd()) {
                // The dump is written before the script runs, so the test sees the state the
                // commands act on.
                if (!dumpPath_.empty()) writeDump(*frontEnd);
                if (!scriptPath_.empty()) runScript(*frontEnd);
            }
            running_ = false;
        });
    }

private:
    // Identical text is not rewritten. A new dump goes to a .partial file that is then renamed
    // over the dump, so a reader gets either the old dump or the whole new one.
    void writeDump(const WxFrontEnd& frontEnd) {
        std::ostringstream text;
        describeWindows(frontEnd, text);
        if (text.str() == lastDump_) return;
        lastDump_ = text.str();
        std::string partial = dumpPath_ + ".partial";
        {
            std::ofstream out(partial, std::ios::trunc);
            out << lastDump_;
        }
        std::rename(partial.c_str(), dumpPath_.c_str());
    }

    // The script is reread from the start each time, and the first linesRun_ lines are skipped.
    // The counter moves on before a command runs, so a command that opens a loop of its own is not
    // started again from that loop.
    void runScript(WxFrontEnd& frontEnd) {
        std::ifstream in(scriptPath_);
        std::string line;
        size_t number = 0;
        while (std::getline(in, line)) {
            if (++number <= linesRun_) continue;
            linesRun_ = number;
            if (!line.empty()) run(frontEnd, line);
            // The front end may be gone once a command has ended the program's dialog.
            WxFrontEnd* still = windowFrontEnd();
            if (still == nullptr) return;
            // Writing the dump after each command lets the test see every step.
            if (!dumpPath_.empty()) writeDump(*still);
        }
    }

    // Input goes to the open file dialog first, then to the front box, and only then to the newest
    // dialog.
    static wxWindow* frontWindow(const WxFrontEnd& frontEnd) {
        if (wxDialog* chooser = frontEnd.openFileDialog()) return chooser;
        if (MessageBoxWindow* box = frontEnd.frontBox()) return box;
        return frontEnd.newestDialog();
    }

    static void run(WxFrontEnd& frontEnd, const std::string& command) {
        std::istringstream words(command);
        std::string verb;
        std::string argument;
        words >> verb >> argument;
        wxUIActionSimulator input;
        if (verb == "key") {
            wxWindow* front = frontWindow(frontEnd);
            if (front == nullptr) return;
            // Keys go where the pointer is (no window manager gives the focus): the pointer goes
            // to the window first, as a user's hand would.
            input.MouseMove(front->GetScreenRect().GetTopLeft() + wxPoint(4, 4));
            // A "ctrl+" prefix becomes the Control modifier, so "ctrl+return" sends WXK_RETURN
            // with wxMOD_CONTROL.
            int modifiers = wxMOD_NONE;
            std::string key = argument;
            if (key.rfind("ctrl+", 0) == 0) {
                modifiers = wxMOD_CONTROL;
                key = key.substr(5);
            }
            int code = key == "return" ? WXK_RETURN
                     : key == "escape" ? WXK_ESCAPE
                     : key == "space"  ? WXK_SPACE
                     : key == "tab"    ? WXK_TAB
                                       : 0;
            // An unknown key is reported on stderr and nothing is sent.
            if (code == 0) {
                std::fprintf(stderr, "test script: unknown key \"%s\"\n", argument.c_str());
                return;
            }
            input.Char(code, modifiers);
        } else if (verb == "click") {
            // The argument is a control id, parsed with atoi, looked up in the newest dialog. The
            // click lands on the control's centre.
            DialogWindow* dialog = frontEnd.newestDialog();
            wxWindow* control = dialog != nullptr ? dialog->controlWindow(std::atoi(argument.c_str())) : nullptr;
            if (control == nullptr) {
                std::fprintf(stderr, "test script: no control %s\n", argument.c_str());
                return;
            }
            input.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
            input.MouseClick();
        } else if (verb == "close") {
            // Close acts on the newest dialog the way its close box does.
            if (DialogWindow* dialog = frontEnd.newestDialog()) dialog->Close();
        } else if (verb == "answer") {
            // Answers the box in front, if any.
            if (MessageBoxWindow* box = frontEnd.frontBox()) box->answer();
        } else {
            std::fprintf(stderr, "test script: unknown command \"%s\"\n", command.c_str());
        }
    }

    std::string dumpPath_;
    std::string scriptPath_;
    std::string lastDump_;
    // The number of script lines consumed so far, blank ones included.
    size_t linesRun_ = 0;
    bool running_ = false;
};

// Started by the toolkit when it starts (every module of the program is), ended when it ends.
class TestHookModule : public wxModule {
public:
    // The hook exists only when the dump or script variable is set. Returning true lets the
    // toolkit's start go on.
    bool OnInit() override {
        std::string dump = variable("WINDOW_TEST_DUMP");
        std::string script = variable("WINDOW_TEST_SCRIPT");
        if (!dump.empty() || !script.empty()) hook_ = std::make_unique<TestHook>(dump, script);
        return true;
    }
    // Destroying the hook stops its timer.
    void OnExit() override { hook_.reset(); }

private:
    std::unique_ptr<TestHook> hook_;
    wxDECLARE_DYNAMIC_CLASS(TestHookModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(TestHookModule, wxModule);

}  // namespace

// There are two passes so that every dialog line comes before every box line. A dialog is listed
// only while the front end still maps its handle to that very window.
void describeWindows(const WxFrontEnd& frontEnd, std::ostream& out) {
    // Top-level windows are listed in the order they were made: dialogs by handle, boxes from
    // the outermost to the one in front. A dialog the front end let go may linger until idle.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<DialogWindow*>(window);
        if (dialog != nullptr && frontEnd.dialog(dialog->handle()) == dialog) describeDialog(*dialog, out);
    }
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<MessageBoxWindow*>(window);
        if (box == nullptr) continue;
        wxRect frame = box->GetScreenRect();
        out << "box owned=" << box->owned() << " title=" << platform::quote(box->title())
            << " text=" << platform::quote(box->text()) << " shown=" << box->IsShown() << " frame=" << frame.x << ','
            << frame.y << ',' << frame.width << ',' << frame.height << '\n';
    }
}

}  // namespace window_tests
