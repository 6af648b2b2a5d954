#include "updatetool/ui/UpdateFilesCheck.h"

#include <cstdint>
#include <cwchar>
#include <string_view>
#include <vector>

#include "updatefiles/RecordFileCheck.h"
#include "updatetool/transfer/SRecordTransfer.h"

// The check refuses exactly the records the transfer's buffer cannot hold.
static_assert(updatefiles::LargestRecordCount == LargestRecordCount);
static_assert(updatefiles::RecordBufferChars == RecordBufferBytes);

namespace {

using Check = updatefiles::RecordFileCheck;

// Read in pieces: a whole file in memory is not needed to check it.
constexpr uint32_t ChunkBytes = 64 * 1024;

const wchar_t* const NothingSent = L" The update was not started: nothing was sent to the GPS receiver.";

std::wstring hex2(unsigned value) {
    wchar_t text[8];
    std::swprintf(text, 8, L"%02X", value & 0xFFu);
    return text;
}

// A character of the file as a user can read it.
std::wstring shown(uint8_t c) {
    if (c > 0x20 && c < 0x7F) return std::wstring(L"'") + static_cast<wchar_t>(c) + L"'";
    return L"the byte 0x" + hex2(c);
}

std::wstring problemText(const Check::Finding& finding) {
    switch (finding.problem) {
    case Check::Problem::None: break;
    case Check::Problem::NoEndRecord: return L"the file ends without an end record (S7 or S9)";
    case Check::Problem::EmptyLine: return L"the line is empty";
    case Check::Problem::CountNotHex:
        return L"the record length (columns 3 and 4) holds " + shown(finding.character) +
               L", which is not a hexadecimal digit";
    case Check::Problem::CountAbove93:
        return L"the record length " + hex2(finding.count) + L" is above 93, the longest record the update can send";
    case Check::Problem::RecordCut: return L"the file ends in the middle of this record";
    case Check::Problem::NotCrLf: return L"the line does not end in CR LF";
    case Check::Problem::LengthMismatch:
        return L"the line is not as long as its record length (columns 3 and 4) says";
    case Check::Problem::NotHex:
        return L"column " + std::to_wstring(finding.column) + L" holds " + shown(finding.character) +
               L", which is not a hexadecimal digit";
    case Check::Problem::NoChecksum: return L"the record is too short to hold a checksum";
    case Check::Problem::Checksum:
        return L"the checksum " + hex2(finding.checksum) + L" does not match the record (it should be " +
               hex2(finding.expected) + L")";
    }
    return L"";
}

std::wstring cannotBeRead(const std::wstring& name) { return name + L" cannot be read." + NothingSent; }

}  // namespace

std::wstring LoaderFileRefusal(const std::wstring& name, platform::FileHandle* file) {
    if (!file) return L"";
    const uint32_t size = file->size();
    // The upload header would announce a size the file does not have.
    if (size == UINT32_MAX) return cannotBeRead(name);
    // Boot mode refuses an upload of 0 bytes: no loader would run to take the records.
    if (size < updatefiles::LoaderSmallestImageBytes) return name + L" is empty." + NothingSent;
    return L"";
}

std::wstring FirmwareFileRefusal(const std::wstring& name, platform::FileHandle* file) {
    if (!file) return L"";
    Check check;
    std::vector<char> chunk(ChunkBytes);
    bool readFailed = false;
    while (!check.done()) {
        uint32_t got = 0;
        if (!file->read(chunk.data(), ChunkBytes, got)) {
            readFailed = true;
            break;
        }
        if (got == 0) {
            check.finish();
            break;
        }
        check.take(std::string_view(chunk.data(), got));
    }
    // The worker must find the first record where the transfer starts reading.
    if (!file->rewind() || readFailed) return cannotBeRead(name);
    if (check.sound()) return L"";
    const Check::Finding& finding = check.finding();
    return name + L", line " + std::to_wstring(finding.line) + L": " + problemText(finding) + L"." + NothingSent;
}
