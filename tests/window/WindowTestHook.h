// SPDX-License-Identifier: GPL-2.0-or-later
// The window tests' hook into a program on the window front end, linked only into the test
// builds of Ferrovane and Quarlen (tests/window): the shipped programs carry none of it. It
// starts with the toolkit (a wxModule: linking it in is all it takes) and is active only when
// its environment variables are set:
//   WINDOW_TEST_DUMP=file    keeps file up to date with the program's windows, controls and
//                            boxes (rewritten whole, by rename, whenever something changed)
//   WINDOW_TEST_SCRIPT=file  runs each line appended to file, in order:
//                              key return | key escape | key ctrl+return | key space | key tab
//                                  a real key press (XTest) at the window in front
//                              click ID    a real mouse click on control ID of the newest dialog
//                              close       the close box of the newest dialog
//                              answer      the OK button of the box in front
// The scripted input goes through the X server, the same way as a user's.
#pragma once

#include <ostream>

namespace platform::wx {
class WxFrontEnd;
}

namespace window_tests {

// Every dialog, its controls and every open box of the front end as lines of text, the format
// ControlTreeDump reads.
void describeWindows(const platform::wx::WxFrontEnd& frontEnd, std::ostream& out);

}  // namespace window_tests
