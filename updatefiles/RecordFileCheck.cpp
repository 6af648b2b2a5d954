/*
 * Checks a firmware file in pieces with a two-stage state machine over a fixed buffer. take()
 * copies bytes until need_ characters are held; examineHead() reads the count and widens need_ to
 * the whole record; examineRecord() checks line end, hex and checksum, then resets for the next
 * head. finish() turns an unfinished stage into NoEndRecord or RecordCut. report() keeps the first
 * problem, after which done() makes later calls do nothing.
 */
#include "updatefiles/RecordFileCheck.h"

#include <algorithm>

#include "updatefiles/SRecord.h"

namespace updatefiles {

void RecordFileCheck::take(std::string_view bytes) {
    while (!bytes.empty() && !done()) {
        // A piece may finish several records: each pass copies only what the current stage still
        // lacks.
        const size_t part = std::min(need_ - have_, bytes.size());
        std::copy_n(bytes.data(), part, record_.data() + have_);
        have_ += part;
        bytes.remove_prefix(part);
        if (have_ < need_) return;
        if (need_ == RecordHeadChars) {
            examineHead();
        } else {
            examineRecord();
        }
    }
}

void RecordFileCheck::finish() {
    if (done()) return;
    // A file cut inside a head leaves the transfer without an end record, as an empty rest does.
    if (need_ == RecordHeadChars) return report(Problem::NoEndRecord);
    finding_.count = count_;
    report(Problem::RecordCut);
}

void RecordFileCheck::examineHead() {
    if (record_[0] == '\r' || record_[0] == '\n') return report(Problem::EmptyLine);
    for (size_t i = 2; i < RecordHeadChars; ++i) {
        if (SRecord::hexDigit(record_[i]) >= 0) continue;
        finding_.column = i + 1;
        finding_.character = static_cast<uint8_t>(record_[i]);
        return report(Problem::CountNotHex);
    }
    count_ = static_cast<uint32_t>(SRecord::hexDigit(record_[2]) * 16 + SRecord::hexDigit(record_[3]));
    if (count_ > LargestRecordCount) {
        finding_.count = count_;
        return report(Problem::CountAbove93);
    }
    // Example: count 0x15 gives 4 + 44 = 48 characters, the last two CR LF.
    need_ = RecordHeadChars + 2 * (count_ + 1);
}

void RecordFileCheck::examineRecord() {
    const std::string_view record(record_.data(), need_);
    const size_t textEnd = need_ - 2;  // where the count field puts CR LF
    // LF without CR before it, or CR in place without LF, is NotCrLf; any other misplacement is
    // LengthMismatch.
    if (record.substr(textEnd) != "\r\n") {
        const size_t lf = record.find('\n', 1);
        if (lf != std::string_view::npos && record[lf - 1] != '\r') return report(Problem::NotCrLf);
        if (lf == std::string_view::npos && record[textEnd] == '\r') return report(Problem::NotCrLf);
        return report(Problem::LengthMismatch);
    }
    for (size_t i = 1; i < textEnd; ++i) {
        if (SRecord::hexDigit(record[i]) >= 0) continue;
        finding_.column = i + 1;
        finding_.character = static_cast<uint8_t>(record[i]);
        return report(Problem::NotHex);
    }
    // The count byte, then count bytes: address, data and the checksum last.
    if (count_ == 0) return report(Problem::NoChecksum);
    // The sum starts with the count byte; the last pair stays in byte as the checksum and is left
    // out of the sum.
    unsigned sum = count_;
    uint8_t byte = 0;
    for (size_t i = 4; i < textEnd; i += 2) {
        byte = static_cast<uint8_t>(SRecord::hexDigit(record[i]) * 16 + SRecord::hexDigit(record[i + 1]));
        if (i + 2 < textEnd) sum += byte;
    }
    const auto expected = static_cast<uint8_t>(~sum);
    if (byte != expected) {
        finding_.checksum = byte;
        finding_.expected = expected;
        return report(Problem::Checksum);
    }
    ++records_;
    have_ = 0;
    need_ = RecordHeadChars;
    // The transfer sends nothing after its end record.
    ended_ = record[1] == '7' || record[1] == '9';
}

void RecordFileCheck::report(Problem problem) {
    finding_.problem = problem;
    finding_.line = records_ + 1;
}

}  // namespace updatefiles
