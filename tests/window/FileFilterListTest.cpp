// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wx/FileFilterList.h"

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "platform/ui/CFileDialog.h"

using platform::wx::FileFilterList;

namespace {

// A filter as the program writes it, as pipe-separated description and pattern pairs ending in
// "||", together with the wxWidgets wildcard it must become.
struct WildcardCase {
    const wchar_t* deviceFilter;  // as the program passes it to the file-open dialog
    const wchar_t* wildcard;
};

TEST(FileFilterListTest, DeviceFilterListsBecomeWxWildcards) {
    // Across the cases, "*.*" becomes "*", the closing "||" goes, spaces around patterns are
    // removed, a blank pattern becomes "*", and a list with nothing in it gives "".
    const WildcardCase cases[] = {
        {L"Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||", L"Binary Files (*.bin)|*.bin|All Files (*.*)|*"},
        {L"Hitachi Files (*.s)|*.s|Motorola Files (*.s3)|*.s3|All Files (*.*)|*.*||",
         L"Hitachi Files (*.s)|*.s|Motorola Files (*.s3)|*.s3|All Files (*.*)|*"},
        {L"Images|*.bin; *.s ;*.*||", L"Images|*.bin;*.s;*"},
        {L"Nothing|  ||", L"Nothing|*"},
        {L"||", L""},
    };
    for (const auto& c : cases) {
        auto filters = CFileDialog::ParseFilter(c.deviceFilter);
        // A failing case is labelled with its source filter in UTF-8.
        EXPECT_EQ(FileFilterList::toWildcard(filters), c.wildcard) << platform::toUtf8(c.deviceFilter);
    }
}

}  // namespace
