// SPDX-License-Identifier: GPL-2.0-or-later
// The S-record transfer: the acknowledgement rules, one record's reading, sending and refusals,
// and the whole file with its percentages.
#include <gtest/gtest.h>

#include "tests/support/MemoryFiles.h"
#include "tests/transfer/TransferFixture.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/SRecordTransfer.h"

using testing_support::FakeSerialFaults;
using testing_support::MemoryFile;
using testing_support::MemoryFileFaults;
using testing_support::TransferFixture;

namespace {

// Tests the S-record side against the simulated receiver: HexDigitValue, ReceiveTargetResponse's
// reading of acknowledgement lines under a time limit, TransmitS_Record on a single record read
// from an in-memory file, and TransmitS_RecordFile over a whole file. Most cases use a silent
// receiver, so only the bytes a case injects arrive, while runningLoader gives a receiver that
// answers records itself. From the tables, ReceiveTargetResponse returns 1 for an acceptance, 0
// for a refusal or failed read and 2 when nothing answers within the limit. TransmitS_Record
// returns 1 for an acknowledged record, 2 after an end record and 0 on any failure, leaving the
// 777 placed in bytesSent unchanged when nothing was written.
class SRecordTransfer : public TransferFixture {
protected:
    // A receiver that says nothing by itself: only the bytes a case injects arrive.
    void silentReceiver() {
        sim::Options silent;
        silent.faults.silent = true;
        freshCase(silent);
        openGpsPortAt115200();
    }
    void runningLoader() {
        freshCase(receiverIn(sim::Mode::LoaderRunning));
        openGpsPortAt115200();
    }
    int response(uint32_t limitSeconds = AckLimitSeconds) {
        return ReceiveTargetResponse(GpsPort.handle.get(), limitSeconds);
    }
};

// Builds receiver faults that refuse the record with the given index, with either the short
// refusal or the long one.
sim::Faults Refusing(int record, bool longRefusal) {
    sim::Faults f;
    f.refuseRecord = record;
    f.longRefusal = longRefusal;
    return f;
}

}  // namespace

TEST(HexDigitValue, GivesTheDigitsValueAndZeroForAnythingElse) {
    const std::pair<uint8_t, uint32_t> cases[] = {
        {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
        {'G', 0}, {'g', 0}, {'/', 0}, {':', 0}, {'@', 0}, {'`', 0}, {' ', 0}, {0xFF, 0}, {0, 0},
    };
    // Unsigned characters are printed as numbers so that a failure names the byte even when it is
    // unprintable.
    for (auto [c, value] : cases) EXPECT_EQ(HexDigitValue(c), value) << "character " << int(c);
}

TEST_F(SRecordTransfer, AcknowledgementLines) {
    const std::string x296(296, 'x');
    struct Case {
        const char* legend;
        std::string line;
        int result;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {"'S' '5' CR LF accepts", "S5\r\n", 1, {}},
        {"'S' 'A' CR LF accepts", "SA\r\n", 1, {}},
        {"'S' 'E' CR LF refuses", "SE\r\n", 0, {L"Bad S-record transfer.Try Upload again."}},
        {"text before it on the line still counts", "$GPGGA,12S5\r\n", 1, {}},
        {"any one character may stand where CR does", "S5x\n", 1, {}},
        {"earlier lines of other kinds are skipped", "OK\r\n\r\nS3\r\nSA\r\n", 1, {}},
        {"'S' '3', 'OK', an empty line: no answer within the limit", "S3\r\nOK\r\n\r\n", 2, {}},
        {"fewer than three characters before the LF is no answer", "S5\n", 2, {}},
        {"an 'S' too far from the LF is no answer", "S5\r\r\n", 2, {}},
        {"the acknowledgement ends at the 300th character: taken", x296 + "S5\r\n", 1, {}},
        {"one more and the 300 characters are thrown away first", x296 + "xS5\r\n", 2, {}},
        {"after thrown-away characters a new line is read", x296 + "xyz\nS5\r\n", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        silentReceiver();
        ports->injectFromReceiver(c.line);
        const uint64_t before = clock.nowMs();
        EXPECT_EQ(response(), c.result);
        EXPECT_EQ(boxTexts(), c.boxes);
        for (const auto& box : boxes.boxes()) EXPECT_EQ(box.title, L"Response");
        // A no-answer result must come from the time limit, so virtual time must move past 60 s
        // but no further than 62 s.
        if (c.result == 2) {
            EXPECT_GT(clock.nowMs() - before, 60'000u);
            EXPECT_LE(clock.nowMs() - before, 62'000u);
        }
    }
}

// A receiver with default options keeps sending bytes that never form an acknowledgement, so only
// the time limit can end the wait.
TEST_F(SRecordTransfer, TheLimitHoldsOnALineThatNeverStopsTalking) {
    // NMEA at 4800 seen at 115200: bytes without end, never an acknowledgement.
    freshCase(sim::Options{});
    openGpsPortAt115200();
    const uint64_t before = clock.nowMs();
    EXPECT_EQ(response(5), 2);
    size_t bytesRead = 0;
    // Adds up the bytes returned by every read call, to show that data kept arriving during the
    // wait.
    for (const auto& call : ports->calls()) bytesRead += call.what == "read" ? call.value : 0;
    EXPECT_GT(bytesRead, 1000u) << "the line talked all along";
    // The wait must end between 5 and 7 virtual seconds in, however much was read.
    EXPECT_GT(clock.nowMs() - before, 5'000u);
    EXPECT_LE(clock.nowMs() - before, 7'000u);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(SRecordTransfer, AFailedReadIsReportedOnce) {
    silentReceiver();
    // A read that keeps failing gives one box and a refusal, not a box per retry.
    ports->faults().readFails = true;
    EXPECT_EQ(response(), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, L"Cannot receive from UART");
    EXPECT_EQ(boxes.boxes()[0].title, L"ReceiveTargetResponse");
}

TEST_F(SRecordTransfer, OneRecord) {
    const uint8_t data[] = {1, 2, 3, 4};
    const std::string s3 = updatefiles::SRecordWriter::record('3', 0x10, data, sizeof data);
    const std::string s7 = updatefiles::SRecordWriter::record('7', 0, nullptr, 0);
    const std::string s9 = updatefiles::SRecordWriter::record('9', 0, nullptr, 0);
    // 142 data bytes plus 4 address bytes and the checksum make a count of 0x93; "S3", two count
    // digits, 294 hex digits and CR LF give 300 characters.
    std::vector<uint8_t> longest(0x93 - 5, 0xAB);  // count 0x93: 4 address bytes, data, checksum
    const std::string s3Longest = updatefiles::SRecordWriter::record('3', 0, longest.data(), longest.size());
    // The record must fill the buffer exactly, or the case below would not test the limit.
    ASSERT_EQ(s3Longest.size(), RecordBufferBytes);
    // A count of 0x94 is one more than fits; the body is made long enough that only the count
    // check can refuse it.
    const std::string tooLong = "S394" + std::string(2 * 0x95, '0');
    struct Case {
        const char* legend;
        std::string file;
        bool fileOpen;
        int result;
        std::string wire;
        // The file position checked after each case shows how much of the file was read.
        uint32_t bytesSent;  // 777: left unchanged
        std::vector<std::wstring> boxes;
        uint32_t filePosition;
    } cases[] = {
        {"a data record goes out as read and is acknowledged", s3, true, 1, s3, uint32_t(s3.size()), {}, uint32_t(s3.size())},
        {"the longest record that fits: count 93", s3Longest, true, 1, s3Longest, 300, {}, 300},
        {"S7 ends the transfer, nothing awaited", s7 + s3, true, 2, s7, 14 + 2, {}, 16},
        {"S9 ends the transfer too", s9, true, 2, s9, uint32_t(s9.size()), {}, uint32_t(s9.size())},
        {"an S8 record is acknowledged like S3", "S8" + s3.substr(2), true, 1, "S8" + s3.substr(2), uint32_t(s3.size()), {}, uint32_t(s3.size())},
        {"no file", "", false, 0, "", 777, {L"Cannot read file"}, 0},
        {"the end of the file before a head", "", true, 0, "", 777, {L"Incorrect reception from file"}, 0},
        {"a head of 3 characters", "S30", true, 0, "", 777, {L"Incorrect reception from file"}, 3},
        {"a body shorter than its count", s3.substr(0, 20), true, 0, "", 777, {L"*Incorrect reception from file"}, 20},
        {"a count above 93: refused before its body is read, nothing sent", tooLong, true, 0, "", 777,
         {L"*Incorrect reception from file"}, 4},
        {"lower-case count digits are read", "S30a" + std::string(20, '0') + "\r\n", true, 1,
         "S30a" + std::string(20, '0') + "\r\n", 26, {}, 26},
        {"count digits that are not hexadecimal count 0: a body of 2", "S3ZZ\r\nS5", true, 1, "S3ZZ\r\n", 6, {}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        silentReceiver();
        // The acknowledgement is queued before the call so that a sent record is answered at once.
        ports->injectFromReceiver("SA\r\n");
        MemoryFile file(c.file);
        uint32_t bytesSent = 777;
        // A null file stands for a file that was never opened.
        EXPECT_EQ(TransmitS_Record(c.fileOpen ? &file : nullptr, GpsPort.handle.get(), bytesSent, AckLimitSeconds),
                  c.result);
        EXPECT_EQ(wire(), c.wire);
        EXPECT_EQ(bytesSent, c.bytesSent);
        EXPECT_EQ(boxTexts(), c.boxes);
        for (const auto& box : boxes.boxes()) EXPECT_EQ(box.title, L"TransmitS_Record");
        EXPECT_EQ(file.position(), c.filePosition);
        if (c.result == 2) {
            // End records finish without reading an acknowledgement, so the last port call must be
            // the record's write.
            EXPECT_EQ(ports->calls().back().what, "write") << "no read after an end record";
        }
    }
}

TEST_F(SRecordTransfer, FailedReadsAndWritesOfOneRecord) {
    const uint8_t data[] = {1, 2, 3, 4};
    const std::string s3 = updatefiles::SRecordWriter::record('3', 0x10, data, sizeof data);
    MemoryFileFaults headFails, bodyFails;
    // Read call 0 is the 4-character head and call 1 is the body, so these fail one or the other.
    headFails.readFailsFrom = 0;
    bodyFails.readFailsFrom = 1;
    struct Case {
        const char* legend;
        MemoryFileFaults file;
        std::function<void(FakeSerialFaults&)> port;
        uint32_t bytesSent;
        std::wstring box;
    } cases[] = {
        {"the head's read fails", headFails, {}, 777, L"Cannot receive from file"},
        {"the body's read fails", bodyFails, {}, 777, L"*Cannot receive from file"},
        {"the write fails", {}, [](auto& f) { f.writeFails = true; }, 0, L"Cannot transmit to UART"},
        {"the write moves 10 bytes", {}, [](auto& f) { f.shortWrite = 10; }, 10, L"Incorrect transmission to UART"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        silentReceiver();
        ports->injectFromReceiver("SA\r\n");
        // Port faults are set after the port is open, so only the record's write is affected.
        if (c.port) c.port(ports->faults());
        MemoryFile file(s3, c.file);
        uint32_t bytesSent = 777;
        EXPECT_EQ(TransmitS_Record(&file, GpsPort.handle.get(), bytesSent, AckLimitSeconds), 0);
        EXPECT_EQ(bytesSent, c.bytesSent);
        EXPECT_EQ(boxTexts(), std::vector<std::wstring>{c.box}) << "one box, and no wait for an answer";
    }
}

TEST_F(SRecordTransfer, TheWholeFileGoesOutRecordByRecordWithItsPercentages) {
    runningLoader();
    // 4812 bytes split into 300 records of 16 data bytes and one of 12.
    const std::vector<uint8_t> data = testing_support::FirmwareData(16 * 300 + 12);
    const std::string text = updatefiles::SRecordWriter::file(data);
    firmwareFile = std::make_unique<MemoryFile>(text);
    EXPECT_EQ(TransmitS_RecordFile(), 2);
    EXPECT_EQ(wire(), text);
    const auto writes = ports->writes();
    // 301 data records plus the opening record and the end record make 303 writes.
    ASSERT_EQ(writes.size(), 303u) << "one write per record";
    EXPECT_EQ(writes.front().bytes.size(), 18u);
    // A 16-byte record has a count of 21: "S3", 2 count digits, 42 hex digits and CR LF make 48
    // bytes. The 12-byte one has a count of 17, so 40 bytes.
    EXPECT_EQ(writes[1].bytes.size(), 48u);
    EXPECT_EQ(writes[301].bytes.size(), 40u);
    // The last write is the 16-byte S7 end record.
    EXPECT_EQ(writes.back().bytes.size(), 16u);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(ports->receiver().flashImage(), data);

    // The percentage climbs to 99 and stays there: the end record is never counted in a display.
    std::vector<std::wstring> texts = statusTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.front(), L"Transmitting target S-records file..");
    EXPECT_EQ(texts.back(), L"99%");
    const std::vector<int> bars = barPositions();
    // The first text is the step's heading, so the bar should end one below the number of texts.
    EXPECT_EQ(bars.back(), static_cast<int>(texts.size()) - 1) << "one bar step per percentage shown";
}

TEST_F(SRecordTransfer, TheFileStopsAtTheFirstRecordThatIsNotAccepted) {
    const std::string good = testing_support::FirmwareFile(64);
    // Cuts the file at its last S7, so reading goes past the last data record into the end of the
    // file.
    const std::string withoutEnd = good.substr(0, good.rfind("S7"));
    std::string lfOnly;
    // Drops every CR, so each body read, which expects a two-character line end, takes one
    // character of the next line.
    for (char ch : good)
        if (ch != '\r') lfOnly += ch;
    struct Case {
        const char* legend;
        sim::Faults faults;
        std::string file;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {"no end record: the head after the last record is missing", {}, withoutEnd,
         {L"Incorrect reception from file"}},
        {"an LF-only file drifts until the loader refuses it", {}, lfOnly,
         {L"Bad S-record transfer.Try Upload again."}},
        {"a refusal", Refusing(2, false), good, {L"Bad S-record transfer.Try Upload again."}},
        {"the loader's long refusal is no acknowledgement: the limit passes", Refusing(2, true), good, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        sim::Options options = receiverIn(sim::Mode::LoaderRunning);
        options.faults = c.faults;
        freshCase(options);
        openGpsPortAt115200();
        firmwareFile = std::make_unique<MemoryFile>(c.file);
        EXPECT_EQ(TransmitS_RecordFile(), 0);
        EXPECT_EQ(boxTexts(), c.boxes);
        // A transfer that stops early must leave the receiver's flash image empty.
        EXPECT_TRUE(ports->receiver().flashImage().empty()) << "nothing committed";
    }
}
