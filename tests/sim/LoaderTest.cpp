// SPDX-License-Identifier: GPL-2.0-or-later
// Boot mode's loader upload, the running loader's S-record checks and answers, the end record,
// and the firmware that then runs at the chosen rate and reports what was flashed.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "receiver-sim/Crc32.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"

using namespace simtest;

namespace {

// Options that start in the running loader with the given faults, so a test can send S-records
// without first doing the boot-mode upload.
sim::Options loaderRunning(sim::Faults faults = {}) {
    sim::Options options;
    options.faults = faults;
    options.startState = static_cast<uint32_t>(sim::Mode::LoaderRunning);
    return options;
}

// Sends one line at 115200 and returns what comes back within 100 ms.
std::string exchange(VirtualHost& host, const std::string& line) {
    host.write(line);
    return host.runFor(100);
}

// Builds one S3 record (a 32-bit address) carrying the given bytes at the given address.
std::string s3(uint32_t address, std::vector<uint8_t> data) {
    return updatefiles::SRecordWriter::record('3', address, data.data(), data.size());
}

}  // namespace

// Walks the whole way into the loader. First an NMEA sentence switches to binary. At 38400 the
// flash-update and boot command frames follow. The upload of header, image and trailer then goes
// at 115200.
TEST(LoaderUpload, HeaderImageTrailerStartTheLoader) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    host.write(BinaryModeSentence);
    host.baud = 38400;
    host.write(FlashUpdateFrame);
    host.write(BootCommandFrame);
    host.baud = 115200;
    const Bytes loader = updatefiles::LoaderImage::make();
    const Bytes upload = uploadOf(loader);
    // The first six bytes of the upload are compared with a fixed expected header, so a change in
    // how uploadOf frames the loader shows up here.
    ASSERT_EQ(Bytes(upload.begin(), upload.begin() + 6), (Bytes{0x53, 0x00, 0x00, 0x00, 0x37, 0xEC}));
    // The tool sends the image byte by byte.
    for (uint8_t b : upload) host.write(Bytes{b});
    // The model must end up running the loader at 115200, holding exactly the uploaded loader
    // bytes, with one upload counted and no problem recorded.
    EXPECT_EQ(model.mode(), sim::Mode::LoaderRunning);
    EXPECT_EQ(model.receiverBaud(), 115200u);
    EXPECT_EQ(model.loaderImage(), loader);
    EXPECT_EQ(model.loaderUploads(), 1u);
    EXPECT_EQ(model.lastUploadProblem(), "");
}

// Each case is sent in one write to a model waiting in boot mode for an upload; runs says whether
// the loader should then be running.
TEST(LoaderUpload, FramingIsChecked) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t hostBaud;
        bool runs;
    };
    const Bytes image = {1, 2, 3, 4, 5};
    Bytes badTrailer = uploadOf(image);
    // The trailer must be zero, so one nonzero byte in it is enough to reject the upload.
    badTrailer[badTrailer.size() - 4] = 0x01;
    Bytes tooLong = uploadOf(image);
    tooLong[2] = 0x10;  // 268 MB announced
    Bytes extraByte = uploadOf(image);
    // Index 8 lies past the header, inside the image, so the upload carries one byte more than its
    // length field announces.
    extraByte.insert(extraByte.begin() + 8, 0x77);  // one byte more than announced
    // Leading junk, including stray 'S' bytes, must be skipped until a real header is found.
    Bytes junkFirst = {0x00, 0xFF, 'S', 'S', 0x01};
    const Bytes good = uploadOf(image);
    junkFirst.insert(junkFirst.end(), good.begin(), good.end());
    const std::vector<Case> cases = {
        {"good", good, 115200, true},
        {"empty image: no loader to run", uploadOf({}), 115200, false},
        {"junk before the header", junkFirst, 115200, true},
        {"trailer not zero", badTrailer, 115200, false},
        {"length too big", tooLong, 115200, false},
        {"more bytes than announced", extraByte, 115200, false},
        {"sent at 38400", good, 38400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.startState = static_cast<uint32_t>(sim::Mode::LoaderUpload);
        sim::ReceiverModel model(options);
        VirtualHost host(model);
        host.baud = c.hostBaud;
        host.write(c.bytes);
        EXPECT_EQ(model.mode() == sim::Mode::LoaderRunning, c.runs);
        // Every failure at 115200 must leave a reason. A mismatched rate leaves none, because the
        // bytes are not taken as an upload at all.
        EXPECT_EQ(model.lastUploadProblem().empty(), c.runs || c.hostBaud != 115200);
    }
}

// Each data record is answered "SA\r\n" and only gathered in the pending image. The final end
// record gets no answer, yet it alone commits the image. That is why accepted counts every record
// and acknowledged counts one fewer.
TEST(Loader, AcceptsEachRecordWithSaAndFlashesAtTheEndRecord) {
    sim::ReceiverModel model(loaderRunning());
    VirtualHost host(model);
    host.baud = 115200;
    const Bytes image = updatefiles::FirmwareImage::make(1000, "2.4.13.03.10");
    const auto records = updatefiles::SRecordWriter::records(image);
    // The condition i + 1 < size stops before the last record, the end record, which is exchanged
    // on its own below.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(exchange(host, records[i]), "SA\r\n");
    }
    EXPECT_EQ(model.pendingFlashImage(), image);
    EXPECT_EQ(model.flashCommits(), 0u);
    EXPECT_EQ(exchange(host, records.back()), "");  // S7: no answer
    EXPECT_EQ(model.flashCommits(), 1u);
    EXPECT_EQ(model.flashImage(), image);
    EXPECT_EQ(model.recordsAccepted(), records.size());
    EXPECT_EQ(model.recordsAcknowledged(), records.size() - 1);
    EXPECT_EQ(model.reportedVersion(), "2.4.13.03.10");
    EXPECT_EQ(model.reportedBuild(), sim::Crc32::hex(sim::Crc32::of(image)));
}

// Each case first sends a good record covering 0x100 to 0x103, so the address cases are judged
// against it. 0x0FF goes backwards, 0x103 overlaps, and 0x01000000 lies outside the flash.
TEST(Loader, RefusesBadRecords) {
    const std::string good = s3(0x100, {1, 2, 3, 4});
    std::string badChecksum = good;
    // size - 3 is the last checksum digit before "\r\n". Swapping '0' and '1' always changes it,
    // whatever it was.
    badChecksum[badChecksum.size() - 3] = badChecksum[badChecksum.size() - 3] == '0' ? '1' : '0';
    std::string notHex = good;
    notHex[12] = 'G';
    std::string wrongCount = good;
    // Index 3 is the second digit of the count field, so any change there stops the count matching
    // the record.
    wrongCount[3] = static_cast<char>(wrongCount[3] + 1);
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"checksum", badChecksum},
        {"not hex", notHex},
        {"count field", wrongCount},
        {"type S4", "S4050000000FA\r\n"},
        {"type S6", updatefiles::SRecordWriter::record('6', 0, nullptr, 0)},
        {"no CR", good.substr(0, good.size() - 2) + "\n"},
        {"not an S-record", "hello\r\n"},
        {"descending address", s3(0x0FF, {9})},
        {"overlapping address", s3(0x103, {9})},
        {"beyond the flash", s3(0x01000000, {9})},
        {"too short", "S3\r\n"},
    };
    // Every bad record is tried with the short refusal "SE" and with the long form that
    // faults.longRefusal selects.
    for (const bool longForm : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (longForm ? " long" : " short"));
            sim::Faults faults;
            faults.longRefusal = longForm;
            sim::ReceiverModel model(loaderRunning(faults));
            VirtualHost host(model);
            host.baud = 115200;
            ASSERT_EQ(exchange(host, good), "SA\r\n");
            EXPECT_EQ(exchange(host, c.line), longForm ? "SE:3 -- bad S-Record\r\n" : "SE\r\n");
            EXPECT_EQ(model.recordsRefused(), 1u);
            // Nothing is flashed after a refusal.
            EXPECT_EQ(exchange(host, "S70500000000FA\r\n"), longForm ? "SE:3 -- bad S-Record\r\n" : "SE\r\n");
            EXPECT_EQ(model.flashCommits(), 0u);
        }
    }
}

// The cases cover the other record types and line forms. S0, S1, S2 and S5 are acknowledged but
// never commit. S7 and S9 commit with no answer, and S8 commits but is answered. The lower-case
// record letter 's' is refused, while lower-case hex digits are accepted. An empty line gets no
// answer at all.
TEST(Loader, OtherRecordTypesAndEndRecords) {
    const struct {
        const char* name;
        std::string line;
        const char* answer;
        bool commits;
    } cases[] = {
        {"S1", updatefiles::SRecordWriter::record('1', 0x10, std::vector<uint8_t>{1, 2}.data(), 2), "SA\r\n", false},
        {"S2", updatefiles::SRecordWriter::record('2', 0x10, std::vector<uint8_t>{1, 2}.data(), 2), "SA\r\n", false},
        {"S5", updatefiles::SRecordWriter::record('5', 3, nullptr, 0), "SA\r\n", false},
        {"S0", updatefiles::SRecordWriter::record('0', 0, nullptr, 0), "SA\r\n", false},
        {"S7", updatefiles::SRecordWriter::record('7', 0, nullptr, 0), "", true},
        {"S9", updatefiles::SRecordWriter::record('9', 0, nullptr, 0), "", true},
        {"S8 (the tool awaits an answer)", updatefiles::SRecordWriter::record('8', 0, nullptr, 0), "SA\r\n", true},
        {"lower-case hex", "s3090000000001020304EC\r\n", "SE\r\n", false},
        {"lower-case digits", "S3090000000001020304ec\r\n", "SA\r\n", false},
        {"empty line", "\r\n", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverModel model(loaderRunning());
        VirtualHost host(model);
        host.baud = 115200;
        // An end record with nothing pending is refused, so each committing case first sends one
        // data byte.
        if (c.commits) {
            const std::string data = s3(0, {0xAA});
            ASSERT_EQ(exchange(host, data), "SA\r\n");  // something to flash
        }
        EXPECT_EQ(exchange(host, c.line), c.answer);
        EXPECT_EQ(model.flashCommits(), c.commits ? 1u : 0u);
    }
}

// Each case ends with an end record while no data is pending. The expected result is a refusal, a
// trace note, no commit and no restart.
TEST(Loader, NothingToFlashIsRefusedInTheTraceAndTheFirmwareDoesNotBoot) {
    const struct {
        const char* legend;
        std::vector<std::string> lines;
        std::vector<std::string> answers;
    } cases[] = {
        {"S0 then S7", {updatefiles::SRecordWriter::record('0', 0, nullptr, 0), "S70500000000FA\r\n"},
         {"SA\r\n", "SE\r\n"}},
        {"S7 alone", {"S70500000000FA\r\n"}, {"SE\r\n"}},
        {"S8 after a data record without data", {s3(0, {}), updatefiles::SRecordWriter::record('8', 0, nullptr, 0)},
         {"SA\r\n", "SE\r\n"}},
        // Found by fuzzing: such a record above address 0 once padded the image up to its
        // address with 0xFF, and the end record then flashed that padding.
        {"S7 after data records without data above address 0",
         {s3(0x100, {}), s3(0x200, {}), "S70500000000FA\r\n"}, {"SA\r\n", "SA\r\n", "SE\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        sim::ReceiverModel model(loaderRunning());
        VirtualHost host(model);
        host.baud = 115200;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            if (i + 1 == c.lines.size()) {
                // Just before the end record, the pending image must still be empty. Data records
                // without bytes, even at addresses above 0, add nothing.
                EXPECT_TRUE(model.pendingFlashImage().empty());
            }
            EXPECT_EQ(exchange(host, c.lines[i]), c.answers[i]);
        }
        // Three seconds is more than the firmware boot time, so a boot that wrongly started would
        // have changed the mode by now.
        host.wait(3000);
        EXPECT_EQ(model.flashCommits(), 0u);
        EXPECT_FALSE(model.restarting());
        EXPECT_EQ(model.mode(), sim::Mode::LoaderRunning);
        bool noted = false;
        for (const auto& line : model.traceLines())
            noted |= line.find("refused: end record without any data: nothing flashed") != std::string::npos;
        EXPECT_TRUE(noted);
    }

    // An upload that announces no loader at all leaves boot mode waiting, and says why.
    sim::Options options;
    options.startState = static_cast<uint32_t>(sim::Mode::LoaderUpload);
    sim::ReceiverModel model(options);
    VirtualHost host(model);
    host.baud = 115200;
    // The announced length is 0, which the model rejects while staying in boot mode.
    host.write(uploadOf({}));
    EXPECT_EQ(model.mode(), sim::Mode::LoaderUpload);
    EXPECT_EQ(model.loaderUploads(), 0u);
    bool noted = false;
    for (const auto& line : model.traceLines())
        noted |= line.find("--- loader upload rejected: announced length 0: no loader to run") != std::string::npos;
    EXPECT_TRUE(noted);
}

// refuseRecord picks the record to refuse by its 1-based position in the whole transfer.
// runUpdateTransfer starts from power-up and uploads the loader too. Its answers end with the
// refused record, so there are exactly number answers, all "SA" but the last.
TEST(Loader, RefuseRecordKnobRefusesExactlyThatRecordInTheChosenForm) {
    const auto records = updatefiles::SRecordWriter::records(updatefiles::FirmwareImage::make(200, "9.9"));
    for (const auto& [number, longForm] : {std::pair{1, false}, std::pair{3, true}, std::pair{5, false}}) {
        SCOPED_TRACE(number);
        sim::Faults faults;
        faults.refuseRecord = number;
        faults.longRefusal = longForm;
        sim::Options options;
        options.faults = faults;
        sim::ReceiverModel model(options);
        VirtualHost host(model);
        const auto answers = runUpdateTransfer(host, updatefiles::LoaderImage::make(100), records);
        ASSERT_EQ(answers.size(), static_cast<size_t>(number));
        for (int i = 0; i + 1 < number; ++i) EXPECT_EQ(answers[i], "SA\r\n");
        EXPECT_EQ(answers.back(), longForm ? "SE:3 -- bad S-Record\r\n" : "SE\r\n");
    }
}

// With neverAcknowledge the loader stays silent, even through a wait of 61 s. It still takes every
// record and flashes the image at the end record.
TEST(Loader, NeverAcknowledgeTakesRecordsSilentlyAndStillFlashes) {
    sim::Faults faults;
    faults.neverAcknowledge = true;
    sim::ReceiverModel model(loaderRunning(faults));
    VirtualHost host(model);
    host.baud = 115200;
    const Bytes image = updatefiles::FirmwareImage::make(64, "1.2");
    const auto records = updatefiles::SRecordWriter::records(image);
    host.write(records[0]);
    EXPECT_EQ(host.readLine(61'000), "");
    for (size_t i = 1; i < records.size(); ++i) host.write(records[i]);
    EXPECT_EQ(host.runFor(100), "");
    EXPECT_EQ(model.recordsAcknowledged(), 0u);
    EXPECT_EQ(model.flashImage(), image);
}

// The firmwareBaud fault sets the rate the firmware runs at once it has booted. Each table row
// lists which of the tool's return-to-NMEA attempts find a version line afterwards.
TEST(Update, WholeSequenceFlashesWhatWasSentAndTheFirmwareRunsAtTheChosenRate) {
    const Bytes loader = updatefiles::LoaderImage::make();
    const Bytes image = updatefiles::FirmwareImage::make(20'000, "2.4.13.03.10");
    const auto records = updatefiles::SRecordWriter::records(image);
    // Which of the tool's attempts (115200, 57600, 38400) find a version line afterwards.
    const struct {
        uint32_t firmwareBaud;
        bool at115200, at57600, at38400;
    } cases[] = {{115200, true, true, true}, {57600, false, true, true}, {38400, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmwareBaud);
        sim::Options options;
        options.faults.firmwareBaud = c.firmwareBaud;
        sim::ReceiverModel model(options);
        VirtualHost host(model, 1'000'000);
        const auto answers = runUpdateTransfer(host, loader, records);
        // The end record is not answered, so there is one answer fewer than there are records.
        ASSERT_EQ(answers.size(), records.size() - 1);
        for (const auto& answer : answers) ASSERT_EQ(answer, "SA\r\n");
        EXPECT_EQ(model.loaderImage(), loader);
        EXPECT_EQ(model.flashImage(), image);
        // After the commit the model is restarting. Once FirmwareBootMs has passed, it must be in
        // SiRF binary mode at the chosen rate.
        EXPECT_TRUE(model.restarting());
        host.wait(sim::ReceiverModel::FirmwareBootMs);
        EXPECT_LT(sim::ReceiverModel::FirmwareBootMs, 2000u);
        EXPECT_EQ(model.mode(), sim::Mode::SirfBinary);
        EXPECT_EQ(model.receiverBaud(), c.firmwareBaud);

        // The tool's order: 115200, 57600 whatever happened, 38400 only if neither.
        std::string line;
        const bool at115200 = returnToNmea(host, 115200, &line);
        EXPECT_EQ(at115200, c.at115200);
        const bool at57600 = returnToNmea(host, 57600, &line);
        EXPECT_EQ(at57600, c.at57600);
        // This follows the tool's order: 38400 is tried only when neither 115200 nor 57600 found a
        // version line. For example, with the firmware at 57600, the attempt at 115200 fails and
        // the one at 57600 succeeds.
        if (!at115200 && !at57600) {
            EXPECT_EQ(returnToNmea(host, 38400, &line), c.at38400);
        }
        EXPECT_TRUE(isValidNmeaLine(line)) << line;
        EXPECT_EQ(versionTextOf(line), "2.4.13.03.10");
        EXPECT_EQ(buildOf(line), sim::Crc32::hex(sim::Crc32::of(image)));
        EXPECT_EQ(model.mode(), sim::Mode::Nmea);
    }
}

// The image is only 0x5A bytes, with no version marker in it. The firmware therefore reports the
// configured initial version, but the build is still the CRC-32 of the image.
TEST(Update, FirmwareWithoutMarkerReportsTheInitialVersionAndTheCrcOfTheImage) {
    sim::Options options = loaderRunning();
    options.initialVersion = "3.0.1";
    sim::ReceiverModel model(options);
    VirtualHost host(model);
    host.baud = 115200;
    Bytes image(777, 0x5A);
    for (const auto& record : updatefiles::SRecordWriter::records(image)) host.write(record);
    host.wait(1000);
    // The switch frame goes at 115200, the firmware's rate here. The NMEA output that follows is
    // read at 4800.
    host.baud = 115200;
    host.write(SwitchToNmeaFrame);
    host.baud = 4800;
    const std::string line = host.readLineUntil(5000, [](const std::string& l) { return isVersionLine(l); });
    EXPECT_EQ(versionTextOf(line), "3.0.1");
    EXPECT_EQ(buildOf(line), sim::Crc32::hex(sim::Crc32::of(image)));
}
