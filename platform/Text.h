// SPDX-License-Identifier: GPL-2.0-or-later
// Text between the device and the host: wide on the device's side, UTF-8 on the host's, and one
// rule for showing any bytes on a terminal or in a line of a transcript.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Wide text to UTF-8; a surrogate or a value above U+10FFFF becomes U+FFFD.
std::string toUtf8(const std::wstring& text);
// UTF-8 to wide text. Each byte that does not begin a well-formed character (shortest form, no
// surrogate, at most U+10FFFF, not cut short) becomes one U+FFFD; the next byte is read afresh.
std::wstring fromUtf8(std::string_view utf8);

// One double-quoted field that stays on one line and lets no control reach a terminal: printable
// ASCII and well-formed UTF-8 characters from U+00A0 on as they are; \\ \" \n \r \t by name;
// \xNN for every other byte (C0 and C1 controls, DEL, stray, overlong or cut-short bytes).
std::string quote(std::string_view bytes);
std::string quote(const std::wstring& text);

// Reads back a field that quote wrote: text[position] is its opening quote. On success bytes holds
// what was quoted and position is just past the closing quote. false with error set when an
// escape is unknown, \x lacks two hex digits, or the quote is not closed.
bool unquote(std::string_view text, size_t& position, std::string& bytes, std::string& error);

}  // namespace platform
