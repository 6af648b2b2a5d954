// SPDX-License-Identifier: GPL-2.0-or-later
// The house's text rules: UTF-8 both ways, and the quoted field that the console's lines, the
// tools' reports and the window test dump all print.
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace {

using namespace std::string_literals;

// What unquote reads back from a whole quoted field.
std::string readBack(const std::string& shown) {
    // Starts at the field's first character, position 0.
    size_t position = 0;
    std::string bytes;
    std::string error;
    EXPECT_TRUE(platform::unquote(shown, position, bytes, error)) << error;
    // The position must stop just past the closing quote, with nothing left over.
    EXPECT_EQ(position, shown.size()) << "the field ends at its closing quote";
    return bytes;
}

// quote must keep valid UTF-8 characters up to U+10FFFF as they are. Every other byte that is a
// control, or that is not well-formed UTF-8, is written as \xHH. Each result must read back
// unchanged.
TEST(Text, QuotedFieldsLetNoControlThroughAndReadBackUnchanged) {
    struct Case {
        const char* legend;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"printable ASCII as it is", "2.4.13.03.10", "\"2.4.13.03.10\""},
        {"quote and backslash escaped", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line ends and tab by name", "\r\n\t", "\"\\r\\n\\t\""},
        {"escape and delete as hex", "\x1B[2J\x7F", "\"\\x1B[2J\\x7F\""},
        {"a NUL and another C0 control as hex", "\x00\x01"s, "\"\\x00\\x01\""},
        {"a UTF-8 letter as it is", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"U+00A0, the first character past the C1 controls, as it is", "\xC2\xA0", "\"\xC2\xA0\""},
        {"a C1 control in UTF-8 (U+009B) escaped", "\xC2\x9B", "\"\\xC2\\x9B\""},
        {"a four-byte character as it is", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"U+10FFFF as it is", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
        {"above U+10FFFF escaped", "\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},
        {"a surrogate escaped", "\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},
        {"a stray byte escaped", "\xFF" "a", "\"\\xFFa\""},
        {"an overlong slash escaped", "\xC0\xAF", "\"\\xC0\\xAF\""},
        {"an overlong no-break space (U+00A0 in three bytes) escaped", "\xE0\x82\xA0", "\"\\xE0\\x82\\xA0\""},
        {"a UTF-8 character cut short escaped", "\xE2\x82", "\"\\xE2\\x82\""},
        {"a lead byte before ASCII: only the lead byte escaped", "\xE2" "ab", "\"\\xE2ab\""},
        {"empty", "", "\"\""},
    };
    // A lead byte that is followed by ASCII escapes only the lead byte; the ASCII stays plain, as
    // in "\xE2ab".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::string shown = platform::quote(c.bytes);
        EXPECT_EQ(shown, c.shown);
        // Bytes of 0x80 and above may pass, since kept UTF-8 is printed as it is. No C0 control
        // and no DEL may reach the output.
        for (unsigned char b : shown)
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << int(b) << " reaches the terminal";
        // The escaping is lossless: unquote gives back the exact input bytes.
        EXPECT_EQ(readBack(shown), c.bytes);
    }
}

// Wide text is quoted through its UTF-8 form, so wide and narrow fields follow one set of rules.
TEST(Text, WideTextIsQuotedAsItsUtf8) {
    struct Case {
        const char* legend;
        std::wstring text;
        std::string shown;
    } cases[] = {
        {"a status text", L"Ready", "\"Ready\""},
        {"a version line keeps its CR, escaped", L"2.3.2.01.07\r", "\"2.3.2.01.07\\r\""},
        {"quotes, backslash, line feed and tab", L"a \"b\" \\ c\n\t", "\"a \\\"b\\\" \\\\ c\\n\\t\""},
        {"C0 control and delete", L"\x01\x7f", "\"\\x01\\x7F\""},
        {"letters beyond ASCII as UTF-8", L"Gr\u00fc\u00dfe", "\"Gr\xC3\xBC\xC3\x9F" "e\""},
        {"a receiver's byte 0x9B widened is the C1 control U+009B, escaped", L"1.0\u009B2J",
         "\"1.0\\xC2\\x9B2J\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // U+009B becomes the UTF-8 bytes C2 9B, then both bytes are escaped as a C1 control.
        const std::string shown = platform::quote(c.text);
        EXPECT_EQ(shown, c.shown);
        // Reading back gives the UTF-8 of the text, not the wide text itself.
        EXPECT_EQ(readBack(shown), platform::toUtf8(c.text));
    }
}

// unquote reads one field starting at position, accepts only the escapes that quote writes, and
// refuses anything else with a message.
TEST(Text, UnquoteReadsOneFieldAndRefusesBrokenOnes) {
    struct Case {
        const char* legend;
        std::string text;
        std::string bytes;     // read back, when it succeeds
        size_t end;            // position after the call; 0 when it fails
        std::string error;     // when it fails
    } cases[] = {
        {"stops at the closing quote", "\"a b\" rest", "a b", 5, ""},
        {"every escape quote writes", "\"\\\\\\\"\\n\\r\\t\\x41\\xc3\\xA9\"", "\\\"\n\r\tA\xC3\xA9", 24, ""},
        {"not closed", "\"open", "", 0, "the quote is not closed"},
        {"a backslash at the end", "\"a\\", "", 0, "the quote is not closed"},
        {"an unknown escape", "\"\\q\"", "", 0, "unknown escape \\q"},
        {"\\x with one hex digit", "\"\\x4\"", "", 0, "\\x needs two hex digits"},
        {"\\x at the end", "\"\\x", "", 0, "\\x needs two hex digits"},
        {"\\x with a digit that is not hex", "\"\\x4G\"", "", 0, "\\x needs two hex digits"},
        {"no opening quote", "abc", "", 0, "no opening quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        size_t position = 0;
        std::string bytes;
        std::string error;
        const bool ok = platform::unquote(c.text, position, bytes, error);
        // Success is judged only by whether the case expects an error.
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(bytes, c.bytes);
            // For the escape case the end is 24: 1 for the opening quote, 2 for each of the five
            // two-character escapes, 4 for each of the three \x escapes, and 1 for the closing
            // quote.
            EXPECT_EQ(position, c.end);
        } else {
            // On any refusal, position stays at 0.
            EXPECT_EQ(position, 0u) << "a refused field moves nothing";
        }
    }
}

// Each byte that fails to decode becomes one U+FFFD. A lead byte that is cut short gives up only
// itself, so ASCII after it survives: "\xE2\x82a" gives two U+FFFD, then a.
TEST(Text, Utf8BothWaysWithOneReplacementPerBrokenByte) {
    struct FromCase {
        const char* legend;
        std::string utf8;
        std::wstring wide;
    } fromCases[] = {
        {"ASCII", "Ready", L"Ready"},
        {"two, three and four bytes", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80",
         L"Gr\u00fc\u00dfe \u20ac \U0001F600"},
        {"a character cut short at the end", "a\xC3", L"a\uFFFD"},
        {"a stray byte", "\xFF" "b", L"\uFFFDb"},
        {"a lead byte before ASCII loses no ASCII", "\xE2" "ab", L"\uFFFDab"},
        {"a cut-short character before ASCII", "\xE2\x82" "a", L"\uFFFD\uFFFDa"},
        {"an overlong slash is no slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const FromCase& c : fromCases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(platform::fromUtf8(c.utf8), c.wide);
    }

    struct ToCase {
        const char* legend;
        std::wstring wide;
        std::string utf8;
    } toCases[] = {
        {"one to four bytes", L"a\u00e9\u20ac\U0001F600", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a lone surrogate becomes U+FFFD", std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
        {"a value above U+10FFFF becomes U+FFFD", std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
    };
    for (const ToCase& c : toCases) {
        SCOPED_TRACE(c.legend);
        // A wide value that is no valid character, whether a lone surrogate or one above U+10FFFF,
        // is written as EF BF BD, the UTF-8 of U+FFFD.
        EXPECT_EQ(platform::toUtf8(c.wide), c.utf8);
    }
    const std::wstring text = L"Gr\u00fc\u00dfe \u20ac \U0001F600";
    // A round trip through UTF-8 must give back the same wide text, including the four-byte
    // character.
    EXPECT_EQ(platform::fromUtf8(platform::toUtf8(text)), text);
}

}  // namespace
