// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/ui/UpdateFilesCheck.h"

#include <cstdint>
#include <cwchar>
#include <string_view>

#include "platform/DeviceNames.h"
#include "platform/FileInMemory.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "updatefiles/FirmwareFileCheck.h"
#include "updatefiles/StandIn.h"
#include "updatefiles/UpdateFileLimits.h"

namespace {

using Check = updatefiles::FirmwareFileCheck;
using Kind = Check::Kind;
using Content = platform::FileContent;

// Every refusal text ends with this sentence. The text before it ends in a full stop, and this one
// begins with a space to follow it.
const wchar_t* const NothingSent = L" The update was not started: nothing was sent to the GPS receiver.";

// Formats value as uppercase hexadecimal, zero-padded to at least digits places. For example,
// hex(0x1A, 2) gives "1A" and hex(0x800, 8) gives "00000800". The 24-character buffer holds the 16
// digits of any uint64_t plus the terminator.
std::wstring hex(uint64_t value, int digits) {
    wchar_t text[24];
    std::swprintf(text, 24, L"%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// A character of the file as a user can read it.
std::wstring shown(uint8_t c) {
    // Printable ASCII other than the space is quoted, as in 'Q'. The space, control bytes and
    // bytes from 0x7F up are shown as hex instead, so a tab becomes "the byte 0x09" and nothing
    // invisible lands in the box.
    if (c > 0x20 && c < 0x7F) return std::wstring(L"'") + static_cast<wchar_t>(c) + L"'";
    return L"the byte 0x" + hex(c, 2);
}

// Gives the part of the box that follows "name, line N: ", without the closing full stop, which
// the caller adds. AfterEnd and Count fall out of the switch to an empty text.
std::wstring problemText(const Check::Finding& f) {
    const auto& v = f.verdict;
    switch (f.kind) {
    case Kind::NoEndRecord:
    case Kind::HeadCut: return L"the file ends without an end record (S7 or S9)";
    case Kind::CountAbove93:
        return L"the record length " + platform::fromUtf8(f.field) +
               L" is above 93, the longest record the update can send";
    case Kind::BodyCut: return L"the file ends in the middle of this record";
    case Kind::EmptyLine: return L"the line is empty";
    case Kind::LfAlone: return L"the line does not end in CR LF";
    case Kind::NoLineEnd: return L"the last line does not end in CR LF";
    case Kind::LengthMismatch: return L"the line is not as long as its record length (columns 3 and 4) says";
    case Kind::NotS:
        // When the verdict's column is 0 there is no character to name, so the line is reported as
        // empty rather than quoting v.character.
        return v.column == 0 ? L"the line is empty" : L"the line begins with " + shown(v.character) + L", not with S";
    case Kind::UnknownType:
        return v.column == 0 ? L"the record has no type"
                             : L"the record type " + shown(v.character) +
                                   L" is none that the receiver's loader takes (S0, S1, S2, S3, S5, S7, S8, S9)";
    case Kind::NotHex:
        // A bad digit at column 4 or earlier is described as part of the record length. From
        // column 5 on, the column number itself is given, as in "column 9 holds 'G'".
        if (v.column <= 4)
            return L"the record length (columns 3 and 4) holds " + shown(v.character) +
                   L", which is not a hexadecimal digit";
        return L"column " + std::to_wstring(v.column) + L" holds " + shown(v.character) +
               L", which is not a hexadecimal digit";
    case Kind::TooShortForAddress: return L"the record is too short to hold its address and checksum";
    case Kind::Checksum:
        return L"the checksum " + hex(v.checksum, 2) + L" does not match the record (it should be " +
               hex(v.expected, 2) + L")";
    case Kind::AddressBelow:
        // Addresses and limits are padded to 8 hex digits, so an address of 0x1000 reads
        // "00001000".
        return L"the address " + hex(v.record.address, 8) + L" is below the end of the data before it (" +
               hex(v.limit, 8) + L"): the receiver's loader takes data in ascending order only";
    case Kind::BeyondFlash:
        return L"the data reach up to " + hex(v.dataEnd, 8) + L", beyond the end of the receiver's flash (" +
               hex(v.limit, 8) + L")";
    case Kind::EndWithoutData: return L"the end record comes before any data: the receiver's loader would flash nothing";
    case Kind::S8NotEnd:
        return L"an S8 record ends the receiver's loader, but the update would go on sending after it";
    case Kind::AfterEnd:
    case Kind::Count: break;
    }
    return L"";
}

// File and Other share the generic wording, as does any value the switch does not name.
std::wstring nodeText(Content::Node node) {
    switch (node) {
    case Content::Node::Folder: return L"a folder";
    case Content::Node::NamedPipe: return L"a named pipe";
    case Content::Node::Device: return L"a device";
    case Content::Node::Socket: return L"a socket";
    case Content::Node::File:
    case Content::Node::Other: break;
    }
    return L"something other than a file";
}

// The box's text when a file could not be taken; "" when it was read, or is simply not there.
// what: what takes at most limitBytes.
std::wstring takingRefusal(const std::wstring& name, const Content& content, uint32_t limitBytes,
                           const wchar_t* what) {
    // Read and NotOpened give "", so a file that is not there passes through and is left for the
    // worker to find. For TooLarge with content.size 5000 and limitBytes 4096, the text reads
    // "name holds 5000 bytes, more than the 4096 bytes " followed by what. ReadFailed falls
    // through to "cannot be read."
    switch (content.outcome) {
    case Content::Outcome::Read:
    case Content::Outcome::NotOpened: return L"";
    case Content::Outcome::NotAFile:
        return name + L" is " + nodeText(content.node) + L", not a file: " +
               platform::fromUtf8(platform::hostFilePath(name)) + L"." + NothingSent;
    case Content::Outcome::TooLarge:
        return name + L" holds " + std::to_wstring(content.size) + L" bytes, more than the " +
               std::to_wstring(limitBytes) + L" bytes " + what + L"." + NothingSent;
    case Content::Outcome::ReadFailed: break;
    }
    return name + L" cannot be read." + NothingSent;
}

const wchar_t* const BootModeTakes = L"the receiver's boot mode takes";

std::wstring loaderRefusal(const std::wstring& name, std::string_view bytes) {
    switch (updatefiles::loaderSize(bytes.size())) {
    case updatefiles::LoaderSize::Fits: return L"";
    // Boot mode refuses an upload of 0 bytes: no loader would run to take the records.
    case updatefiles::LoaderSize::Empty: return name + L" is empty." + NothingSent;
    case updatefiles::LoaderSize::TooLarge: break;
    }
    // This builds a TooLarge content by hand so that a loader refused by loaderSize gets the same
    // wording as one refused while being read.
    Content tooLarge;
    tooLarge.outcome = Content::Outcome::TooLarge;
    tooLarge.size = bytes.size();
    return takingRefusal(name, tooLarge, updatefiles::LoaderLargestImageBytes, BootModeTakes);
}

}  // namespace

// Stops at the first refusal. The order is: the loader's taking, the firmware's taking, the
// loader's size, then the firmware's records. Until the loader has passed its own size check,
// files.loader stays null, so an early return holds no file.
UpdateFiles TakeUpdateFiles(const std::wstring& loaderName, const std::wstring& firmwareName) {
    UpdateFiles files;
    // The loader is refused before the firmware is read: nothing waits on what is at either name.
    Content loader = platform::files().readWhole(loaderName, updatefiles::LoaderLargestImageBytes);
    files.refusal = takingRefusal(loaderName, loader, updatefiles::LoaderLargestImageBytes, BootModeTakes);
    if (!files.refusal.empty()) return files;
    // The firmware is read only after the loader's taking has passed, so a refused loader leaves
    // the firmware untouched.
    Content firmware = platform::files().readWhole(firmwareName, updatefiles::FirmwareFileLargestBytes);
    files.refusal = takingRefusal(firmwareName, firmware, updatefiles::FirmwareFileLargestBytes,
                                  L"an S-record file for the receiver's flash can hold");
    if (!files.refusal.empty()) return files;

    // A loader that was not opened leaves files.loader null and skips the size and mark checks.
    // Only bytes actually read are checked.
    if (loader.outcome == Content::Outcome::Read) {
        auto file = std::make_unique<platform::FileInMemory>(std::move(loader.bytes));
        files.refusal = loaderRefusal(loaderName, file->bytes());
        // The file has not yet been moved into files, so this return leaves files.loader null.
        if (!files.refusal.empty()) return files;
        files.loaderStandIn = updatefiles::carriesStandInMark(file->bytes());
        files.loader = std::move(file);
    }
    if (firmware.outcome == Content::Outcome::Read) {
        auto file = std::make_unique<platform::FileInMemory>(std::move(firmware.bytes));
        // The same bytes the worker sends.
        const Check check(file->bytes(), Check::Mode::FirstProblem);
        if (!check.sound()) {
            const Check::Finding& finding = check.findings().back();
            files.refusal = firmwareName + L", line " + std::to_wstring(finding.line) + L": " + problemText(finding) +
                            L"." + NothingSent;
            // The loader was already stored, so it is released here as well. A firmware refusal
            // then returns with neither file held.
            files.loader.reset();
            return files;
        }
        files.firmwareStandIn = check.standIn();
        files.firmware = std::move(file);
    }
    return files;
}

std::wstring StandInRefusal(const UpdateFiles& files, const std::wstring& loaderName,
                            const std::wstring& firmwareName) {
    // With both flags set, both names are given. With only the loader's flag set, the loader is
    // named. In every other case the firmware name is used.
    std::wstring which;
    if (files.loaderStandIn && files.firmwareStandIn) {
        which = loaderName + L" and " + firmwareName + L" are the stand-in files";
    } else {
        which = (files.loaderStandIn ? loaderName : firmwareName) + L" is a stand-in file";
    }
    // The text closes by pointing to the host's root folder, where the maker's files must be
    // placed under the same two names.
    return which + L" for trying Ferrovane with the simulated receiver, and the receiver on COM2 was not "
                   L"recognised as the simulated one. A real receiver needs its maker's loader and firmware as " +
           loaderName + L" and " + firmwareName + L" in " + platform::fromUtf8(platform::hostRootFolder()) + L"." +
           NothingSent;
}
