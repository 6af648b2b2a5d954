/*
 * quoted walks the bytes once. At each byte of 0x80 or above it lets printableUtf8Length accept a
 * whole multibyte character, which is copied unchanged. Anything that is rejected falls through to
 * the per-byte escapes.
 */
#include "tools/EscapedText.h"

#include <cstdint>
#include <cstdio>

namespace checkfiles {

namespace {

// Length of the well-formed UTF-8 character at text[i] whose code point is U+00A0 or above
// (shortest form, no surrogates); 0 when there is none.
size_t printableUtf8Length(std::string_view text, size_t i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    uint32_t point = 0;
    if ((lead & 0xE0) == 0xC0) { length = 2; point = lead & 0x1Fu; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; point = lead & 0x0Fu; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; point = lead & 0x07u; }
    else return 0;
    // A character cut off by the end of the text is not decoded.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        point = point << 6 | (next & 0x3Fu);
    }
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms by the smallest point each length can carry, plus C1 controls and
    // points past U+10FFFF. C2 85 decodes to U+0085 and is escaped, while C3 A9 gives U+00E9 and
    // is kept.
    if (point < smallest[length] || point < 0xA0 || point > 0x10FFFF) return 0;
    if (point >= 0xD800 && point <= 0xDFFF) return 0;
    return length;
}

}  // namespace

std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c >= 0x80) {
            if (const size_t length = printableUtf8Length(bytes, i)) {
                out.append(bytes.substr(i, length));
                i += length;
                continue;
            }
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // Also catches DEL and the bytes of 0x80 and above that were rejected above: a stray
            // 0xFF prints as \xFF.
            if (c < 0x20 || c >= 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

}  // namespace checkfiles
