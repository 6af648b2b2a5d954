// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/FirmwareFileCheck.h"

#include <algorithm>

#include "updatefiles/HexDigitValue.h"
#include "updatefiles/StandIn.h"
#include "updatefiles/UpdateFileLimits.h"
#include "updatefiles/VersionMarker.h"

namespace updatefiles {

namespace {

using Problem = LoaderRecordRules::Problem;

// Space, tab, CR, LF and the 0x1A character count as no text, so only other characters after the
// end record give the AfterEnd note.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1A'; }

// Maps the loader's refusals to this check's kinds; None, NoCrLf and LengthMismatch all fall
// through to LengthMismatch.
FirmwareFileCheck::Kind kindOf(Problem problem) {
    using Kind = FirmwareFileCheck::Kind;
    switch (problem) {
    case Problem::NotS: return Kind::NotS;
    case Problem::UnknownType: return Kind::UnknownType;
    case Problem::NotHex: return Kind::NotHex;
    case Problem::TooShortForAddress: return Kind::TooShortForAddress;
    case Problem::Checksum: return Kind::Checksum;
    case Problem::AddressBelow: return Kind::AddressBelow;
    case Problem::BeyondFlash: return Kind::BeyondFlash;
    case Problem::EndWithoutData: return Kind::EndWithoutData;
    case Problem::None:
    case Problem::NoCrLf:
    case Problem::LengthMismatch: break;
    }
    return Kind::LengthMismatch;
}

// Only kind, line and the optional verdict are set here; callers fill the kind-specific fields
// afterwards.
FirmwareFileCheck::Finding at(FirmwareFileCheck::Kind kind, size_t line,
                              const LoaderRecordRules::Verdict& verdict = {}) {
    FirmwareFileCheck::Finding finding;
    finding.kind = kind;
    finding.line = line;
    finding.verdict = verdict;
    return finding;
}

// Reads head characters 2 and 3 as a hex byte, so the head must already hold RecordHeadChars
// characters; "S113" gives 0x13 = 19.
uint32_t countField(std::string_view head) {
    return HexDigitValue(static_cast<uint8_t>(head[2])) * 16 + HexDigitValue(static_cast<uint8_t>(head[3]));
}

}  // namespace

FirmwareFileCheck::FirmwareFileCheck(std::string_view file, Mode mode) : mode_(mode) {
    walk(file);
    versionMarker_ = findVersionMarker(image_);
    standIn_ = carriesStandInMark(image_);
    image_ = {};
}

bool FirmwareFileCheck::walk(std::string_view file) {
    size_t pos = 0;
    size_t line = 1;
    // Moves pos forward and adds one line for each LF passed, so line always names the line where
    // pos starts.
    const auto advanceTo = [&](size_t next) {
        line += static_cast<size_t>(std::count(file.begin() + static_cast<std::ptrdiff_t>(pos),
                                               file.begin() + static_cast<std::ptrdiff_t>(next), '\n'));
        pos = next;
    };
    for (;;) {
        if (pos == file.size()) return report(at(Kind::NoEndRecord, line));
        if (file.size() - pos < RecordHeadChars) {
            Finding cut = at(Kind::HeadCut, line);
            cut.field = std::string(file.substr(pos));
            return report(cut);
        }
        const std::string_view head = file.substr(pos, RecordHeadChars);
        const size_t lf = file.find('\n', pos);
        // An LF or CR LF at the record's start is an empty line; the LF is known to exist here, so
        // lf + 1 is valid.
        if (head[0] == '\n' || (head[0] == '\r' && head[1] == '\n')) {
            if (!report(at(Kind::EmptyLine, line))) return false;
            advanceTo(lf + 1);
            continue;
        }
        // The transfer's reading: non-hex count digits count as 0.
        const size_t recordLength = RecordHeadChars + 2 * (countField(head) + 1);
        const bool fits = recordLength <= RecordBufferChars;
        const std::string field(head.substr(2));
        const bool isEnd = head[1] == '7' || head[1] == '9';
        bool aligned = false;
        if (!fits) {
            Finding tooLong = at(Kind::CountAbove93, line);
            tooLong.field = field;
            tooLong.recordChars = recordLength;
            if (!report(tooLong)) return false;
        } else if (recordLength - 2 == file.size() - pos && lf == std::string_view::npos) {
            Finding open = at(Kind::NoLineEnd, line);
            open.transferStops = true;
            if (!report(open)) return false;
            judge(file.substr(pos), line, true);
            return false;
        } else if (recordLength > file.size() - pos && lf == std::string_view::npos) {
            Finding cut = at(Kind::BodyCut, line);
            cut.field = field;
            cut.expectedChars = recordLength - RecordHeadChars;
            cut.actualChars = file.size() - pos - RecordHeadChars;
            return report(cut);
        } else if (recordLength <= file.size() - pos) {
            // The loader takes the record as one line only when CR LF ends it and no LF comes before.
            const std::string_view body = file.substr(pos, recordLength - 2);
            aligned = file.substr(pos + recordLength - 2, 2) == "\r\n" && body.find('\n') == std::string_view::npos;
        }
        size_t textEnd = 0;
        size_t next = 0;
        if (aligned) {
            textEnd = pos + recordLength - 2;
            next = pos + recordLength;
        } else if (lf == std::string_view::npos) {
            if (!report(at(Kind::NoLineEnd, line))) return false;
            textEnd = next = file.size();
        } else {
            // lf > pos keeps the CR test from reading before the record's first character.
            const bool crLf = lf > pos && file[lf - 1] == '\r';
            textEnd = crLf ? lf - 1 : lf;
            next = lf + 1;
            if (!fits) {
                // already reported: the transfer refuses this record whatever its line holds
            } else if (!crLf) {
                if (!report(at(Kind::LfAlone, line))) return false;
            } else {
                // CR LF is not where the count puts it: the line's own fault is the cause (a digit of
                // the count that is none, a type the loader does not know), or else the count itself.
                const LoaderRecordRules::Verdict verdict = LoaderRecordRules::read(file.substr(pos, textEnd - pos));
                Finding mismatch = at(Kind::LengthMismatch, line);
                mismatch.field = field;
                mismatch.expectedChars = recordLength - 2;
                mismatch.actualChars = textEnd - pos;
                mismatch.atLineEnd = true;
                // If the loader would take the line's text, or finds the length wrong itself, the
                // count field is blamed; otherwise the line's own refusal is reported instead.
                const bool countAtFault = verdict.taken() || verdict.problem == Problem::LengthMismatch;
                if (!report(countAtFault ? mismatch : at(kindOf(verdict.problem), line, verdict))) return false;
                // The line's problem is already reported, so judge is skipped and the walk goes on
                // at the next line.
                advanceTo(next);
                continue;
            }
        }
        // A record the transfer refuses never reaches the loader: later records are not judged against it.
        if (!judge(file.substr(pos, textEnd - pos), line, fits)) return false;
        advanceTo(next);
        if (!isEnd) continue;
        // The transfer sends nothing after its end record.
        const std::string_view rest = file.substr(pos);
        const auto text = std::find_if(rest.begin(), rest.end(), [](char c) { return !isBlank(c); });
        if (text != rest.end()) {
            const size_t first = line + static_cast<size_t>(std::count(rest.begin(), text, '\n'));
            const size_t last = line + static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n')) -
                                (rest.back() == '\n' ? 1 : 0);
            Finding note = at(Kind::AfterEnd, first);
            note.lastLine = last;
            // AfterEnd is not a problem, so report returns true and its result can be ignored.
            report(note);
        }
        return true;
    }
}

bool FirmwareFileCheck::judge(std::string_view text, size_t line, bool takeIn) {
    // takeRecord works on the member rules_, which keeps state from one record to the next; read
    // is called on the class and leaves that state as it is.
    const LoaderRecordRules::Verdict verdict = takeIn ? rules_.takeRecord(text) : LoaderRecordRules::read(text);
    if (verdict.problem == Problem::LengthMismatch) {
        Finding mismatch = at(Kind::LengthMismatch, line, verdict);
        mismatch.field = std::string(text.substr(2, 2));
        mismatch.actualChars = verdict.textChars;
        return report(mismatch);
    }
    if (!verdict.taken()) return report(at(kindOf(verdict.problem), line, verdict));
    if (!takeIn) return true;
    const SRecord& record = verdict.record;
    if (record.isData()) {
        const uint64_t end = verdict.dataEnd;
        // The image grows up to the record's end, and gaps are filled with 0xFF; a first record of
        // 16 bytes at 0x100 gives 0x110 bytes, with 0x00 to 0xFF left at 0xFF.
        if (image_.size() < end) image_.resize(static_cast<size_t>(end), 0xFF);
        std::copy(record.data.begin(), record.data.end(), image_.begin() + static_cast<std::ptrdiff_t>(record.address));
        // The first data record that is taken sets the start address.
        if (dataBytes_ == 0) dataStart_ = record.address;
        dataBytes_ += record.data.size();
        dataEnd_ = end;
    }
    // The type digit indexes the array, so each taken record is counted under its digit.
    ++recordsOfType_[static_cast<size_t>(record.type - '0')];
    // The loader ends at an S8 record, but the transfer waits for its answer and reads on.
    if (record.type == '8') return report(at(Kind::S8NotEnd, line, verdict));
    return true;
}

bool FirmwareFileCheck::report(Finding finding) {
    const bool problem = isProblem(finding.kind);
    findings_.push_back(std::move(finding));
    if (problem) ++problemCount_;
    // Only a problem in FirstProblem mode stops the check; notes and AllProblems mode go on.
    return !(problem && mode_ == Mode::FirstProblem);
}

size_t FirmwareFileCheck::records() const {
    size_t total = 0;
    for (size_t n : recordsOfType_) total += n;
    return total;
}

}  // namespace updatefiles
