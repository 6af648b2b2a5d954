// SPDX-License-Identifier: GPL-2.0-or-later
// One line of the console's input, parsed.
#pragma once

#include <string>

namespace platform::console {

struct ConsoleCommand {
    enum class Kind {
        Nothing,        // blank line or # comment
        Invalid,        // error says why
        AnswerBox,      // ok
        Press,          // press <id or caption>
        OkCommand,      // command ok
        CancelCommand,  // command cancel
        Close,          // close
        ChooseFile,     // file <path>
        ChooseItem,     // choose <number>
        Cancel,         // cancel (the file dialog or the choice)
    };
    Kind kind = Kind::Nothing;
    std::string argument;  // Press: the id or caption; ChooseFile: the path (UTF-8)
    size_t item = 0;       // ChooseItem: the item's number, from 1
    std::string error;
};

ConsoleCommand parseConsoleCommand(const std::string& line);

}  // namespace platform::console
