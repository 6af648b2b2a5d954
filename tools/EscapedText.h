// Bytes from a file or the command line, made safe to print: one double-quoted field in which
// no control character reaches the terminal.
#pragma once

#include <string>
#include <string_view>

namespace checkfiles {

// "text" with \\ \" \r \n \t and \xNN for every other byte that is not printable ASCII or part of
// a well-formed UTF-8 character at U+00A0 or above (so C1 controls and stray bytes are escaped).
std::string quoted(std::string_view bytes);

}  // namespace checkfiles
