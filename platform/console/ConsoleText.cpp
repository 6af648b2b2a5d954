/*
 * Formats text for the console and reads it back. quote wraps a string in double quotes and
 * escapes backslash, quote, CR, LF, tab and other control bytes. readArgument takes either a bare
 * argument or a quoted one using those same escapes, so what quote writes reads back as the same
 * bytes.
 */
#include "platform/console/ConsoleText.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "platform/Text.h"

namespace platform::console {

std::string quote(const std::wstring& text) { return quote(platform::toUtf8(text)); }

// Works byte by byte, so UTF-8 sequences (bytes 0x80 and up) pass through unchanged; any other
// control byte becomes \xHH, e.g. 0x1B gives \x1B.
std::string quote(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }


}  // namespace

// Blanks from position onward are skipped first. On false, error holds the reason and argument may
// hold a partial result.
bool readArgument(const std::string& line, size_t position, std::string& argument, std::string& error) {
    argument.clear();
    while (position < line.size() && isBlank(line[position])) ++position;
    // Unquoted: the rest of the line with trailing blanks trimmed, e.g. "  a b  " gives "a b";
    // nothing left gives an empty argument and true.
    if (position >= line.size() || line[position] != '"') {
        size_t end = line.size();
        while (end > position && isBlank(line[end - 1])) --end;
        argument = line.substr(position, end - position);
        return true;
    }
    for (size_t i = position + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // Only blanks may follow the closing quote.
            for (size_t rest = i + 1; rest < line.size(); ++rest) {
                if (!isBlank(line[rest])) {
                    error = "text after the closing quote";
                    return false;
                }
            }
            return true;
        }
        if (c != '\\') {
            argument += c;
            continue;
        }
        // A backslash as the last character leaves the loop, so the error is an unclosed quote.
        if (++i >= line.size()) break;
        switch (line[i]) {
        case '\\': argument += '\\'; break;
        case '"': argument += '"'; break;
        case 'n': argument += '\n'; break;
        case 'r': argument += '\r'; break;
        case 't': argument += '\t'; break;
        case 'x': {
            unsigned value = 0;
            const char* digits = line.data() + i + 1;
            // Both digits must lie inside the line, at i + 1 and i + 2.
            const bool two = i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(digits[0])) &&
                             std::isxdigit(static_cast<unsigned char>(digits[1]));
            if (!two || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2) {
                error = "\\x needs two hex digits";
                return false;
            }
            argument += static_cast<char>(value);
            // Skips the two digits; the loop's ++i then steps past the second.
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + line[i];
            return false;
        }
    }
    error = "the quote is not closed";
    return false;
}

}  // namespace platform::console
