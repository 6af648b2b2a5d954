// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/ConsoleCommand.h"

#include <cctype>

#include "platform/Text.h"

namespace platform::console {

namespace {

// Works byte by byte, casting each to unsigned char first so bytes above 0x7F never reach tolower
// as negative values.
std::string lower(std::string word) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word from position, which moves past it.
std::string nextWord(const std::string& line, size_t& position) {
    while (position < line.size() && isBlank(line[position])) ++position;
    size_t start = position;
    while (position < line.size() && !isBlank(line[position])) ++position;
    // Comes back empty when only blanks remain, and position then sits at the line's end.
    return line.substr(start, position - start);
}

bool onlyBlanksFrom(const std::string& line, size_t position) {
    for (; position < line.size(); ++position) {
        if (!isBlank(line[position])) return false;
    }
    return true;
}

// One argument from position: a quoted text, or the rest of the line without its surrounding blanks.
bool readArgument(const std::string& line, size_t position, std::string& argument, std::string& error) {
    argument.clear();
    while (position < line.size() && isBlank(line[position])) ++position;
    // An unquoted argument keeps its inner blanks, so press Read All followed by trailing blanks
    // gives "Read All".
    if (position >= line.size() || line[position] != '"') {
        size_t end = line.size();
        while (end > position && isBlank(line[end - 1])) --end;
        argument = line.substr(position, end - position);
        return true;
    }
    // A quoted argument may keep blanks at its ends, but it must be the last thing on the line.
    if (!platform::unquote(line, position, argument, error)) return false;
    if (!onlyBlanksFrom(line, position)) {
        error = "text after the closing quote";
        return false;
    }
    return true;
}

ConsoleCommand invalid(const std::string& error) {
    ConsoleCommand command;
    command.kind = ConsoleCommand::Kind::Invalid;
    command.error = error;
    return command;
}

constexpr const char* forms =
    "ok | press <id or caption> | command ok | command cancel | close | file <path> | choose <number> | cancel";

}  // namespace

ConsoleCommand parseConsoleCommand(const std::string& line) {
    size_t position = 0;
    std::string word = lower(nextWord(line, position));
    ConsoleCommand command;
    // An empty or blank line gives Nothing, and so does any first word that starts with '#', so
    // "#x" is a comment too.
    if (word.empty() || word[0] == '#') return command;

    // Captures word and position by reference, so the error quotes the lowered first word and the
    // check starts right after it.
    auto noMore = [&](ConsoleCommand::Kind kind) {
        if (!onlyBlanksFrom(line, position)) return invalid("\"" + word + "\" takes nothing after it");
        ConsoleCommand plain;
        plain.kind = kind;
        return plain;
    };
    // An empty argument, such as press "" or press followed only by blanks, is refused with a note
    // of what the word needs.
    auto withArgument = [&](ConsoleCommand::Kind kind, const char* what) {
        ConsoleCommand taking;
        std::string error;
        if (!readArgument(line, position, taking.argument, error)) return invalid(word + ": " + error);
        if (taking.argument.empty()) return invalid(word + " needs " + what);
        taking.kind = kind;
        return taking;
    };

    if (word == "ok") return noMore(ConsoleCommand::Kind::AnswerBox);
    if (word == "close") return noMore(ConsoleCommand::Kind::Close);
    if (word == "cancel") return noMore(ConsoleCommand::Kind::Cancel);
    if (word == "choose") {
        const std::string number = nextWord(line, position);
        // At most four digits keeps stoul in range and the number at most 9999. Zero is refused
        // because items count from 1, and anything after the number is refused too.
        const bool digits = !number.empty() && number.size() <= 4 &&
                            number.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoul(number) == 0 || !onlyBlanksFrom(line, position))
            return invalid("choose takes one item's number, from 1");
        ConsoleCommand chosen;
        chosen.kind = ConsoleCommand::Kind::ChooseItem;
        chosen.item = std::stoul(number);
        return chosen;
    }
    if (word == "press") return withArgument(ConsoleCommand::Kind::Press, "a button id or caption");
    if (word == "file") return withArgument(ConsoleCommand::Kind::ChooseFile, "a path");
    if (word == "command") {
        // The second word is lowered too, so "Command OK" works, and noMore refuses anything after
        // it.
        std::string which = lower(nextWord(line, position));
        if (which == "ok") return noMore(ConsoleCommand::Kind::OkCommand);
        if (which == "cancel") return noMore(ConsoleCommand::Kind::CancelCommand);
        return invalid("command must be followed by ok or cancel");
    }
    // Quotes the whole line as it was typed, then lists every accepted form.
    return invalid("unknown input \"" + line + "\"; the inputs are: " + forms);
}

}  // namespace platform::console
