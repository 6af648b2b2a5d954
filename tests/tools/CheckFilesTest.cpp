// SPDX-License-Identifier: GPL-2.0-or-later
// The report of both files as the program prints it, the loader image's check, the command line,
// the quoting of what the files and the user give, and the program on the generated update files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "receiver-sim/LoaderUpload.h"
#include "platform/ProgramVersion.h"
#include "tests/support/ScopedEnv.h"
#include "tools/CheckFiles.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"

namespace fs = std::filesystem;
using checkfiles::checkFiles;
using checkfiles::runCheckFiles;

namespace {

using Lines = std::vector<std::string>;

// getline drops each newline, so report lines compare without it; a last line lacking a newline is
// still kept.
Lines splitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The shipped firmware layout with its version marker, written out as one S-record file string.
std::string shippedFirmware() {
    return updatefiles::SRecordWriter::file(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10"));
}

// The shipped layout with line `number` (1-based) replaced; "" drops it.
std::string shippedWith(size_t number, const std::string& replacement) {
    // Each record string carries its own line end, so joining with nothing between rebuilds the
    // file; an empty replacement removes the line.
    auto lines = updatefiles::SRecordWriter::records(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10"));
    // number must run from 1 to the record count; 0 would index before the first line.
    lines[number - 1] = replacement;
    std::string text;
    for (const auto& line : lines) text += line;
    return text;
}

class CheckFiles : public testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place, so pattern then names a new folder for this test
    // alone; a failure stops the test before folder is set.
    void SetUp() override {
        char pattern[] = "/tmp/checkfiles-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    // Removes the folder and everything in it, including the subfolder and pipe made by the loader
    // test.
    void TearDown() override { fs::remove_all(folder); }

    // Overwrites any earlier file of that name and returns the full path, which the report quotes
    // back.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Always named dlgsp2.bin: the name the default lookup under DEVICE_ROOT finds and the
    // missing-loader case removes.
    std::string writeLoader(size_t size) {
        const auto image = updatefiles::LoaderImage::make(size);
        return write("dlgsp2.bin", std::string(image.begin(), image.end()));
    }
    // The report lines and the exit status.
    std::pair<Lines, int> check(const std::string& loader, const std::string& firmware) {
        std::ostringstream out;
        const int status = checkFiles(loader, firmware, out);
        return {splitLines(out.str()), status};
    }

    std::string folder;
};

}  // namespace

TEST_F(CheckFiles, ShippedFilesAreSoundWithTheirFigures) {
    const std::string loader = writeLoader(updatefiles::LoaderImage::ShippedSize);
    const std::string firmware = write("Kelvo300_GPS_Firmware_R10.s", shippedFirmware());
    // The figures add up: 1 S0 + 19139 S3 + 1 S7 = 19141 records, and 306220 data bytes from
    // 00000000 end at 0004AC2B, which is address 306219; the header's last bytes 37 EC are 14316
    // big-endian. Status 0 means sound.
    EXPECT_EQ(check(loader, firmware),
              std::make_pair(
                  Lines{"loader: \"" + loader + "\"",
                        "loader: 14316 bytes, upload header 53 00 00 00 37 EC",
                        "firmware: \"" + firmware + "\"",
                        "firmware: 918698 bytes",
                        "firmware: 19141 records (S0 1, S3 19139, S7 1), 306220 data bytes (00000000 to 0004AC2B), "
                        "version marker \"2.4.13.03.10\"",
                        "result: sound (19141 records, 306220 data bytes, version marker \"2.4.13.03.10\")"},
                  0));
}

TEST_F(CheckFiles, EachFileOfTheFaultMatrixGetsItsReport) {
    const std::string lfAlone =
        "the line ends in LF alone, not CR LF: the transfer cuts records by their count field, so this one would "
        "take a character of the next line and a loader refuses it";
    std::string lfOnly = shippedFirmware();
    // Erasing every CR makes all 19141 lines end in LF alone and makes the file 19141 bytes
    // shorter.
    std::erase(lfOnly, '\r');
    // 143 bytes give count field 0x94 = 148 (4 address bytes + 143 + checksum), so the record is 2
    // + 2 + 296 = 300 characters, 302 with CR LF.
    const std::vector<uint8_t> big(0x94 - 5, 0x41);
    struct Case {
        const char* legend;
        bool loaderThere;
        std::string firmware;
        Lines report;  // the lines between the firmware's size line and its figures
        std::string figures;
        std::string result;
    } cases[] = {
        {"a firmware file without an end record", true, shippedWith(19141, ""),
         {"firmware: line 19141: the file ends without an end record (S7 or S9): the transfer stops here with "
          "\"Incorrect reception from file\" and nothing is flashed"},
         "firmware: 19140 records (S0 1, S3 19139), 306220 data bytes (00000000 to 0004AC2B), version marker "
         "\"2.4.13.03.10\"",
         "result: 1 problem (loader 0, firmware 1): do not update with these files"},
        {"a record with a count above 93", true,
         shippedWith(100, updatefiles::SRecordWriter::record('3', 0x620, big.data(), big.size())),
         {"firmware: line 100: count field \"94\" is above 93: the record (302 characters) does not fit the "
          "transfer's 300-character record buffer and is refused"},
         "firmware: 19140 records (S0 1, S3 19138, S7 1), 306204 data bytes (00000000 to 0004AC2B), version marker "
         "\"2.4.13.03.10\"",
         "result: 1 problem (loader 0, firmware 1): do not update with these files"},
        {"an LF-only file", true, lfOnly,
         {"firmware: line 1: " + lfAlone, "firmware: line 2: " + lfAlone, "firmware: line 3: " + lfAlone,
          "firmware: line 4: " + lfAlone, "firmware: line 5: " + lfAlone,
          "firmware: 19136 more lines that end in LF alone (the last is line 19141)"},
         "firmware: 19141 records (S0 1, S3 19139, S7 1), 306220 data bytes (00000000 to 0004AC2B), version marker "
         "\"2.4.13.03.10\"",
         "result: 19141 problems (loader 0, firmware 19141): do not update with these files"},
        {"dlgsp2.bin missing", false, shippedFirmware(), {},
         "firmware: 19141 records (S0 1, S3 19139, S7 1), 306220 data bytes (00000000 to 0004AC2B), version marker "
         "\"2.4.13.03.10\"",
         "result: 1 problem (loader 1, firmware 0): do not update with these files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Earlier cases wrote dlgsp2.bin; removing it first makes the missing case truly missing.
        fs::remove(folder + "/dlgsp2.bin");
        const std::string loader =
            c.loaderThere ? writeLoader(updatefiles::LoaderImage::ShippedSize) : folder + "/dlgsp2.bin";
        const std::string firmware = write("Kelvo300_GPS_Firmware_R10.s", c.firmware);
        // A missing loader gives one line and no size line, yet the firmware is still checked and
        // reported in full.
        Lines expected{"loader: \"" + loader + "\"" +
                       (c.loaderThere ? "" : " cannot be read: No such file or directory")};
        if (c.loaderThere) expected.push_back("loader: 14316 bytes, upload header 53 00 00 00 37 EC");
        expected.push_back("firmware: \"" + firmware + "\"");
        // The size comes from each case's own text, so the shorter LF-only file is reported at its
        // real length.
        expected.push_back("firmware: " + std::to_string(c.firmware.size()) + " bytes");
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(c.figures);
        expected.push_back(c.result);
        // Each case here has at least one problem, so the status is 1.
        EXPECT_EQ(check(loader, firmware), std::make_pair(expected, 1));
    }
}

TEST_F(CheckFiles, LoaderImageSizeAndItsUploadHeader) {
    const std::string firmware = write("Kelvo300_GPS_Firmware_R10.s", shippedFirmware());
    fs::create_directory(folder + "/folder");
    struct Case {
        const char* legend;
        std::optional<size_t> size;  // nothing: the path is a folder
        Lines loaderLines;           // after the line naming the file
        int status;
    } cases[] = {
        {"length big-endian, most significant byte first", 0x010203,
         {"loader: 66051 bytes, upload header 53 00 00 01 02 03"}, 0},
        {"the largest image boot mode takes", sim::LoaderUpload::MaxImage,
         {"loader: 1048576 bytes, upload header 53 00 00 10 00 00"}, 0},
        {"one byte more than boot mode takes", sim::LoaderUpload::MaxImage + 1,
         {"loader: 1048577 bytes, more than boot mode takes (1048576 bytes)"}, 1},
        {"an empty image", 0u,
         {"loader: the image is empty: its upload header would announce 0 bytes, which boot mode refuses"}, 1},
    };
    // The header's trailing bytes hold the length big-endian: 0x010203 = 66051 ends in 01 02 03,
    // and 1048576 = 0x100000 ends in 00 10 00 00; one byte more, or none, fails with status 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Every case here has a size; the folder case runs after the loop.
        const std::string loader = writeLoader(*c.size);
        auto [lines, status] = check(loader, firmware);
        EXPECT_EQ(status, c.status);
        Lines expected{"loader: \"" + loader + "\""};
        expected.insert(expected.end(), c.loaderLines.begin(), c.loaderLines.end());
        // Cutting the report to the expected length keeps the firmware lines out of the
        // comparison; a shorter report stays short and fails it.
        lines.resize(std::min(lines.size(), expected.size()));
        EXPECT_EQ(lines, expected);
    }
    // A folder at the loader path is refused for what it is, not with a system error text.
    auto [lines, status] = check(folder + "/folder", firmware);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines.at(0), "loader: \"" + folder + "/folder\" cannot be read: it is a folder");
    // A named pipe with no writer: refused at once, not waited on.
    ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(check(folder + "/pipe", firmware).first.at(0),
              "loader: \"" + folder + "/pipe\" cannot be read: it is not a regular file");
}

// Images from standIn() carry a mark that the check finds: each marked file gets one report line,
// the result line's tail names which files bear the mark, and unmarked files add nothing; every
// pair is still sound.
TEST_F(CheckFiles, TheStandInsSayTheyAreForTheSimulatedReceiverOnly) {
    const std::string standInLine = "a stand-in, for the simulated receiver only: Ferrovane sends it to no other receiver";
    const auto loaderImage = updatefiles::LoaderImage::standIn();
    const std::string standInLoader = write("stand-in.bin", std::string(loaderImage.begin(), loaderImage.end()));
    const std::string makersLoader = writeLoader(updatefiles::LoaderImage::ShippedSize);
    const std::string standInFirmware =
        write("stand-in.s", updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::standIn(
                                updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10")));
    const std::string makersFirmware = write("Kelvo300_GPS_Firmware_R10.s", shippedFirmware());
    const std::string figures = "(19141 records, 306220 data bytes, version marker \"2.4.13.03.10\")";
    const struct {
        const char* legend;
        std::string loader, firmware;
        bool loaderLine, firmwareLine;
        std::string result;
    } cases[] = {
        {"both stand-ins", standInLoader, standInFirmware, true, true,
         "result: sound " + figures + "; stand-in files, for the simulated receiver only"},
        {"the stand-in loader beside a maker's firmware", standInLoader, makersFirmware, true, false,
         "result: sound " + figures + "; the loader is a stand-in, for the simulated receiver only"},
        {"a maker's loader beside the stand-in firmware", makersLoader, standInFirmware, false, true,
         "result: sound " + figures + "; the firmware is a stand-in, for the simulated receiver only"},
        {"files without the mark, as a maker's", makersLoader, makersFirmware, false, false, "result: sound " + figures},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const auto [lines, status] = check(c.loader, c.firmware);
        EXPECT_EQ(status, 0);
        // The test uses count rather than find, so a line printed twice fails just as a missing
        // line does.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "loader: " + standInLine), c.loaderLine ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "firmware: " + standInLine), c.firmwareLine ? 1 : 0);
        EXPECT_EQ(lines.back(), c.result);
    }
}

TEST_F(CheckFiles, CommandLineTakesTwoPathsAndDefaultsToTheRootFolder) {
    struct Case {
        const char* legend;
        Lines arguments;
        std::string error;  // what standard error's one line says before the usage
    } cases[] = {
        {"an unknown argument, quoted", {"--firmwar\x1B", "x"},
         "ferrovane-checkfiles: unknown argument \"--firmwar\\x1B\""},
        {"an option without its path", {"--loader"}, "ferrovane-checkfiles: --loader needs a path"},
        {"an option given twice", {"--firmware", "a", "--firmware", "b"},
         "ferrovane-checkfiles: --firmware given twice"},
        {"an unknown argument after --help", {"--help", "-h"}, "ferrovane-checkfiles: unknown argument \"-h\""},
    };
    // Every usage error gives ExitUsage, nothing on standard output, and one standard-error line:
    // the message, "; ", then the usage. The escape case shows a control character written back as
    // \x1B, and the -h case shows that --help does not end the scan of arguments.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::ostringstream out, err;
        EXPECT_EQ(runCheckFiles(c.arguments, out, err), checkfiles::ExitUsage);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(),
                  c.error + "; usage: ferrovane-checkfiles [--loader PATH] [--firmware PATH] [--help] [--version]\n");
    }

    // A 100-byte loader is enough for a sound result.
    const std::string loader = writeLoader(100);
    const std::string firmware = write("Kelvo300_GPS_Firmware_R10.s", shippedFirmware());
    const std::string other = write("other.s", shippedFirmware());
    // With no paths given, both files are looked up by their default names in the folder
    // DEVICE_ROOT names; other.s lying beside them is not picked.
    testing_support::ScopedEnv root("DEVICE_ROOT", folder.c_str());
    std::ostringstream out, err;
    EXPECT_EQ(runCheckFiles({}, out, err), checkfiles::ExitSound);
    EXPECT_NE(out.str().find("loader: \"" + loader + "\"\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("firmware: \"" + firmware + "\"\n"), std::string::npos) << out.str();
    std::ostringstream out2;
    // --firmware replaces only the firmware path; the loader still comes from the default folder.
    EXPECT_EQ(runCheckFiles({"--firmware", other}, out2, err), checkfiles::ExitSound);
    EXPECT_NE(out2.str().find("loader: \"" + loader + "\"\n"), std::string::npos) << out2.str();
    EXPECT_NE(out2.str().find("firmware: \"" + other + "\"\n"), std::string::npos) << out2.str();
    // err served both runs, so an empty err means neither wrote to standard error.
    EXPECT_EQ(err.str(), "");
}

TEST_F(CheckFiles, HelpAndVersionPrintOnStandardOutputAndCheckNothing) {
    // A root folder without the update files: a check would report them missing.
    testing_support::ScopedEnv root("DEVICE_ROOT", folder.c_str());
    const std::string version = platform::programVersion();
    struct Case {
        const char* legend;
        Lines arguments;
        std::string begins;
    } cases[] = {
        {"--help: the usage first", {"--help"}, "usage: ferrovane-checkfiles [--loader PATH]"},
        {"--version: name and version", {"--version"}, "ferrovane-checkfiles " + version + "\n"},
        {"the first of the two wins", {"--version", "--help"}, "ferrovane-checkfiles " + version},
        {"beside paths, nothing is checked", {"--loader", "x", "--help"}, "usage: ferrovane-checkfiles"},
    };
    // Help and version return ExitSound, write only to standard output and start no check, even
    // beside --loader x, whose path is never opened; of --version and --help, the first one given
    // decides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::ostringstream out, err;
        EXPECT_EQ(runCheckFiles(c.arguments, out, err), checkfiles::ExitSound);
        // rfind from position 0 matches only at the start, so this checks a prefix.
        EXPECT_EQ(out.str().rfind(c.begins, 0), 0u) << out.str();
        // A "loader:" line would mean a check ran, which here would report both files missing.
        EXPECT_EQ(out.str().find("loader:"), std::string::npos) << out.str();
        EXPECT_EQ(err.str(), "");
    }
}

namespace {

// Runs the program; its standard output and exit status.
std::pair<std::string, int> runProgram(const std::string& arguments) {
    // CHECKFILES_PATH comes from the build; the arguments go through the shell unchanged, so
    // callers quote paths, and standard error is thrown away.
    const std::string command = std::string(CHECKFILES_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    // A failed popen reports status -1, which no test expects.
    if (!pipe) return {"", -1};
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, at the end of the output or on a read error.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A program ended by a signal rather than by exit gives -1.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

TEST(CheckFilesProgram, ExitStatusOnTheUpdateFilesTheInstallerCarries) {
    // Single quotes keep each path a single shell argument even if it holds spaces.
    const auto [sound, soundStatus] =
        runProgram(std::string("--loader '") + LOADER_IMAGE_PATH + "' --firmware '" + FIRMWARE_IMAGE_PATH + "'");
    EXPECT_EQ(soundStatus, 0) << sound;
    EXPECT_NE(sound.find("\nresult: sound ("), std::string::npos) << sound;

    const auto [missing, missingStatus] =
        runProgram(std::string("--loader /nonexistent/dlgsp2.bin --firmware '") + FIRMWARE_IMAGE_PATH + "'");
    EXPECT_EQ(missingStatus, 1) << missing;
    EXPECT_NE(missing.find("loader: \"/nonexistent/dlgsp2.bin\" cannot be read: No such file or directory\n"),
              std::string::npos)
        << missing;

    // An argument the program does not know ends it with status 2.
    EXPECT_EQ(runProgram("--check").second, 2);
}
