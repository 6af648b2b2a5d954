// SPDX-License-Identifier: GPL-2.0-or-later
// What a front end reports back to the dialog layer: the user's actions and the timer ticks.
#pragma once

#include <cstdint>
#include <string>

namespace platform::ui {

// Implemented by CDialog. A front end calls these only on the window thread and only from an
// event loop it runs: the modal loop of runModal, or the nested loop of a message box or file
// dialog shown on the window thread. The handler may itself call the front end, including
// calls that run a nested loop, so a front end must be ready for re-entry.
// What became of a reported press: only the dialog layer knows.
enum class PressOutcome { Taken, NoSuchButton, Hidden, Disabled };

class DialogEvents {
public:
    virtual ~DialogEvents() = default;

    // The user pressed a push button. The front end reports what the user did; the dialog
    // layer decides whether it counts (a hidden or disabled button takes no press) and says so.
    virtual PressOutcome buttonPressed(int controlId) = 0;
    // The OK command (the caption's OK button, or Enter when no default button takes it).
    virtual void okCommand() = 0;
    // The Cancel command (Escape).
    virtual void cancelCommand() = 0;
    // The close request (the close box, or a request posted with FrontEnd::postCloseRequest).
    virtual void closeRequest() = 0;
    // A timer started with FrontEnd::setTimer fired. Never after killTimer for that id, and a
    // timer that fell behind fires once, not once for each period it missed.
    virtual void timerFired(uint32_t timerId) = 0;
    // The user changed the text of an edit box or of a combo box's edit field, or picked a
    // combo box item (selected = item index, -1 when typed). The dialog layer takes the new
    // value into its state without calling controlChanged back for it.
    virtual void textEdited(int controlIndex, const std::wstring& text, int selected) = 0;
};

}  // namespace platform::ui
