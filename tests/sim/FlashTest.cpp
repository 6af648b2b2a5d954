// SPDX-License-Identifier: GPL-2.0-or-later
// The flash file and the version the receiver derives from the flashed image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "SimTestSupport.h"
#include "receiver-sim/Crc32.h"
#include "receiver-sim/Flash.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/SRecordWriter.h"

using namespace simtest;
namespace fs = std::filesystem;

namespace {

// Each call yields an empty directory under the system temp path, named with the process id and
// the given name so parallel test processes do not collide; anything left there by an earlier run
// is removed first.
fs::path freshDirectory(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("sim-tests-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty result, because
// the stream's buffer then reports end of file at once.
Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The first model sits in its own scope so that it is destroyed before the file is read back. The
// second model starts with only the file to go on, so it can report the new version only if the
// commit really reached the disk.
TEST(Flash, PersistsAcrossTwoReceiversThroughTheFile) {
    const fs::path dir = freshDirectory("persist");
    const std::string file = (dir / "flash.bin").string();
    const Bytes image = updatefiles::FirmwareImage::make(5000, "2.4.13.03.10");
    {
        sim::Options options;
        options.flashFile = file;
        // Starting in the running loader skips the boot-mode upload, so the S-records below go
        // straight to the loader.
        options.startState = static_cast<uint32_t>(sim::Mode::LoaderRunning);
        sim::ReceiverModel first(options);
        // Before anything is flashed, the model reports its built-in initial version.
        EXPECT_EQ(first.reportedVersion(), "2.3.2.01.07");
        VirtualHost host(first);
        // The running loader is driven at 115200 here and in the loader tests.
        host.baud = 115200;
        for (const auto& record : updatefiles::SRecordWriter::records(image)) host.write(record);
        EXPECT_EQ(first.flashCommits(), 1u);
    }
    EXPECT_EQ(fileBytes(file), image);
    // The commit writes a ".tmp" file beside the flash file, as the unwritable test's error text
    // shows. A finished commit must leave no such file behind.
    EXPECT_FALSE(fs::exists(file + ".tmp"));

    sim::Options options;
    options.flashFile = file;
    // No start state is set, so the model powers up into NMEA output. The second line it prints is
    // the version line.
    sim::ReceiverModel second(options);
    VirtualHost host(second);
    EXPECT_EQ(second.flashImage(), image);
    const auto lines = linesOf(host.runFor(100));
    ASSERT_FALSE(lines.empty());
    ASSERT_GE(lines.size(), 2u);  // the announcement, then the version line
    EXPECT_EQ(versionTextOf(lines[1]), "2.4.13.03.10");
    // The build field is the CRC-32 of the whole flashed image, written as 8 hex digits.
    EXPECT_EQ(buildOf(lines[1]), sim::Crc32::hex(sim::Crc32::of(image)));
    fs::remove_all(dir);
}

TEST(Flash, NoFileMeansAnEmptyFlash) {
    const fs::path dir = freshDirectory("nofile");
    sim::Options options;
    options.flashFile = (dir / "absent.bin").string();
    sim::ReceiverModel model(options);
    EXPECT_TRUE(model.flashImage().empty());
    // With no file the flash holds no bytes. The build is then the CRC-32 of nothing, which is 0,
    // shown as "00000000".
    EXPECT_EQ(model.reportedBuild(), "00000000");
    fs::remove_all(dir);
}

TEST(Flash, InitialVersionIsMadeFitForTheVersionLine) {
    // Characters that would break the version line become '.': the NMEA delimiters ',', '*' and
    // '$', and the '-' that separates version from build. For example, "a,b*c$d" is reported as
    // "a.b.c.d". An empty version is reported as "0", and other text is kept as given.
    for (const auto& [given, reported] : {std::pair<std::string, std::string>{"1.0-beta", "1.0.beta"},
                                          {"a,b*c$d", "a.b.c.d"}, {"", "0"}, {"GSW3.2.4_3.1.00.12", "GSW3.2.4_3.1.00.12"}}) {
        SCOPED_TRACE(given);
        sim::Options options;
        options.initialVersion = given;
        sim::ReceiverModel model(options);
        EXPECT_EQ(model.reportedVersion(), reported);
        VirtualHost host(model);
        const auto lines = linesOf(host.runFor(10));
        ASSERT_GE(lines.size(), 2u);  // the announcement, then the version line
        EXPECT_TRUE(isValidNmeaLine(lines[1]));
        EXPECT_EQ(versionTextOf(lines[1]), reported);
    }
}

// A directory now takes the path of the temp file, so the commit cannot create it. The test
// expects one error naming both the kept version and the failed path, the old image unchanged in
// memory and on disk, a trace note at the end record, and the firmware booting anyway.
TEST(Flash, ACommitThatCannotBeWrittenIsAnErrorAndTheOldImageStays) {
    const fs::path dir = freshDirectory("unwritable");
    const std::string file = (dir / "flash.bin").string();
    const Bytes old = updatefiles::FirmwareImage::make(300, "1.0.0.00.01");
    { std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), old.size()); }
    sim::Options options;
    options.flashFile = file;
    options.startState = static_cast<uint32_t>(sim::Mode::LoaderRunning);
    sim::ReceiverModel model(options);
    // checkWritable returns an empty string when the commit could succeed, and otherwise a
    // message.
    EXPECT_EQ(sim::Flash::checkWritable(file), "");
    fs::create_directories(file + ".tmp");  // the write beside the file now fails
    EXPECT_NE(sim::Flash::checkWritable(file), "");

    VirtualHost host(model);
    host.baud = 115200;
    const auto image = updatefiles::FirmwareImage::make(500, "2.4.13.03.10");
    for (const auto& record : updatefiles::SRecordWriter::records(image)) host.write(record);
    // The wait of 1500 ms is longer than FirmwareBootMs, which another test bounds below 2000 ms.
    host.wait(1500);  // the firmware boots all the same, from what the flash holds
    EXPECT_EQ(model.flashCommits(), 0u);
    ASSERT_EQ(model.errors().size(), 1u);
    EXPECT_NE(model.errors()[0].find("flash commit failed, image kept at version 1.0.0.00.01"), std::string::npos)
        << model.errors()[0];
    EXPECT_NE(model.errors()[0].find("cannot create " + file + ".tmp"), std::string::npos) << model.errors()[0];
    EXPECT_EQ(model.flashImage(), old);
    EXPECT_EQ(model.reportedVersion(), "1.0.0.00.01");
    EXPECT_EQ(fileBytes(file), old);
    bool noted = false;
    for (const auto& line : model.traceLines()) noted |= line.find("--- ERROR: end record") != std::string::npos;
    EXPECT_TRUE(noted);
    EXPECT_EQ(model.mode(), sim::Mode::SirfBinary);
    fs::remove_all(dir);
}

// "123456789" is the standard check input, and its CRC-32 is 0xCBF43926. Feeding it in two pieces
// (4 bytes, then 5) must give the same value as the whole. No bytes give 0, and hex pads to 8
// upper-case digits.
TEST(Crc32, IsTheIeeeCrcInPiecesOrWhole) {
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(sim::Crc32::of(bytes, text.size()), 0xCBF43926u);  // the check value of CRC-32
    sim::Crc32 pieces;
    pieces.update(bytes, 4);
    pieces.update(bytes + 4, 5);
    EXPECT_EQ(pieces.value(), 0xCBF43926u);
    EXPECT_EQ(sim::Crc32::of(nullptr, 0), 0u);
    EXPECT_EQ(sim::Crc32::hex(0x0000ABCDu), "0000ABCD");
}
