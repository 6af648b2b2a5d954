// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Text.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Length of the well-formed UTF-8 character at text[at] (1 for ASCII), with its code point in
// point; 0 when the byte there begins none.
size_t decodeAt(std::string_view text, size_t at, char32_t& point) {
    // A continuation byte (0x80 to 0xBF) or 0xF8 to 0xFF matches none of the lead forms below and
    // returns 0.
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t length = 0;
    if (lead < 0x80) { point = lead; return 1; }
    // Example: C3 A9 gives point 0x03, then (0x03 << 6) | 0x29 = 0xE9, length 2.
    if ((lead & 0xE0) == 0xC0) { length = 2; point = lead & 0x1Fu; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; point = lead & 0x0Fu; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; point = lead & 0x07u; }
    else return 0;
    // A sequence cut short by the end of text is rejected, not read past.
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        point = point << 6 | (next & 0x3Fu);
    }
    // An overlong form could smuggle a '/' or a quote past a check made on the bytes.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 AF builds 0x2F, below 0x80 for a two-byte form, so it is rejected; F4 90 80 80
    // builds 0x110000 and is rejected too.
    if (point < smallest[length] || point > 0x10FFFF) return 0;
    if (point >= 0xD800 && point <= 0xDFFF) return 0;
    return length;
}

}  // namespace

std::string toUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // Each wchar_t is encoded on its own: two surrogate halves are never joined, each becomes
        // U+FFFD (EF BF BD).
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = Replacement;
        // Example: U+00E9 is below 0x800, giving C3 A9; U+20AC gives E2 82 AC.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(std::string_view utf8) {
    std::wstring out;
    for (size_t at = 0; at < utf8.size();) {
        char32_t point = Replacement;
        const size_t length = decodeAt(utf8, at, point);
        // A rejected byte yields one U+FFFD and only that byte is skipped, so in E2 41 the 41 is
        // still read as 'A'.
        out += static_cast<wchar_t>(length ? point : Replacement);
        at += length ? length : 1;
    }
    return out;
}

std::string quote(const std::wstring& text) { return quote(toUtf8(text)); }

std::string quote(std::string_view bytes) {
    std::string out = "\"";
    for (size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<uint8_t>(bytes[at]);
        char32_t point = 0;
        // From U+00A0 on: below it are the C1 controls, which some terminals obey.
        if (c >= 0x80) {
            // A character that decodes but lies below U+00A0 falls through to the switch, so C2 85
            // comes out as \xC2\x85.
            if (const size_t length = decodeAt(bytes, at, point); length && point >= 0xA0) {
                out.append(bytes.substr(at, length));
                at += length;
                continue;
            }
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        // One byte at a time, so each byte of a rejected or C1 sequence gets its own \xNN.
        ++at;
    }
    out += '"';
    return out;
}

bool unquote(std::string_view text, size_t& position, std::string& bytes, std::string& error) {
    bytes.clear();
    if (position >= text.size() || text[position] != '"') {
        error = "no opening quote";
        return false;
    }
    for (size_t i = position + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            position = i + 1;
            return true;
        }
        // Any other byte, a raw newline included, is taken as it stands, so more is read back than
        // quote writes.
        if (c != '\\') {
            bytes += c;
            continue;
        }
        // A backslash as the last character ends the loop and reports an unclosed quote.
        if (++i >= text.size()) break;
        switch (text[i]) {
        case '\\': bytes += '\\'; break;
        case '"': bytes += '"'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'x': {
            unsigned value = 0;
            const char* digits = text.data() + i + 1;
            // i + 2 < size makes sure both digits text[i+1] and text[i+2] exist; "\x4" at the end
            // fails here.
            const bool two = i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(digits[0])) &&
                             std::isxdigit(static_cast<unsigned char>(digits[1]));
            if (!two || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2) {
                error = "\\x needs two hex digits";
                return false;
            }
            bytes += static_cast<char>(value);
            // Together with the loop's ++i this steps past both digits.
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + text[i];
            return false;
        }
    }
    // On every failure position is left as it was, while bytes keeps whatever was read before the
    // fault.
    error = "the quote is not closed";
    return false;
}

}  // namespace platform
