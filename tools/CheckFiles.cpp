// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/CheckFiles.h"

#include <cstdio>

#include "platform/DeviceNames.h"
#include "platform/ProgramVersion.h"
#include "platform/Text.h"
#include "tools/FirmwareReport.h"
#include "tools/WholeFile.h"
#include "updatefiles/FirmwareFileCheck.h"
#include "updatefiles/StandIn.h"
#include "updatefiles/UpdateFileLimits.h"

namespace checkfiles {

namespace {

// Printed before the help text, and after every usage error on err.
constexpr const char* Usage = "usage: ferrovane-checkfiles [--loader PATH] [--firmware PATH] [--help] [--version]";

constexpr const char* Help =
    "Checks the two files a firmware update sends, before anything is flashed: the loader image\n"
    "(dlgsp2.bin) and the S-record firmware file (Kelvo300_GPS_Firmware_R10.s). It only reads\n"
    "them and prints one line per finding, then a result line. It applies the rules of the check\n"
    "Ferrovane makes when Update is pressed, and says whether the files are the stand-ins the\n"
    "build makes, which are for the simulated receiver only.\n"
    "\n"
    "  --loader PATH     the loader image to check\n"
    "  --firmware PATH   the firmware file to check\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "A file not given is the one the update reads in the device's root folder: $DEVICE_ROOT,\n"
    "else $XDG_DATA_HOME/device-root, else ~/.local/share/device-root.\n"
    "\n"
    "Exit status: 0 both files are sound, 1 a problem was found (or a file is missing), 2 a bad\n"
    "argument.\n";

constexpr const char* StandInLine = "a stand-in, for the simulated receiver only: Ferrovane sends it to no other receiver";

// One file's result: problems feeds the result line's counts, standIn feeds the closing note, and
// only the firmware check fills sound.
struct Summary {
    size_t problems = 0;
    bool standIn = false;
    std::string sound;  // the firmware's figures for the closing line
};

Summary checkLoader(const std::string& path, std::ostream& out) {
    const WholeFile file = WholeFile::read(path, updatefiles::LoaderLargestImageBytes);
    // A file that cannot be opened counts as one problem, so the run ends with ExitProblem.
    if (!file.opened) {
        out << "loader: " << platform::quote(path) << " cannot be read: " << file.error << '\n';
        return {1, false, ""};
    }
    out << "loader: " << platform::quote(path) << '\n';
    // Each case other than Fits returns, so the header below is built only for an image that fits.
    switch (updatefiles::loaderSize(file.size)) {
    case updatefiles::LoaderSize::Empty:
        out << "loader: the image is empty: its upload header would announce 0 bytes, which boot mode refuses\n";
        return {1, false, ""};
    case updatefiles::LoaderSize::TooLarge:
        out << "loader: " << file.size << " bytes, more than boot mode takes (" << updatefiles::LoaderLargestImageBytes
            << " bytes)\n";
        return {1, false, ""};
    case updatefiles::LoaderSize::Fits: break;
    }
    const auto length = static_cast<uint32_t>(file.size);
    // The size is shown as four bytes, most significant first, after two fixed bytes: 1000 bytes
    // (0x3E8) give "53 00 00 00 03 E8".
    char header[32];
    std::snprintf(header, sizeof header, "53 00 %02X %02X %02X %02X", length >> 24, (length >> 16) & 0xFFu,
                  (length >> 8) & 0xFFu, length & 0xFFu);
    out << "loader: " << file.size << " bytes, upload header " << header << '\n';
    const bool standIn = updatefiles::carriesStandInMark(file.bytes);
    if (standIn) out << "loader: " << StandInLine << '\n';
    return {0, standIn, ""};
}

Summary checkFirmware(const std::string& path, std::ostream& out) {
    const WholeFile file = WholeFile::read(path, updatefiles::FirmwareFileLargestBytes);
    if (!file.opened) {
        out << "firmware: " << platform::quote(path) << " cannot be read: " << file.error << '\n';
        return {1, false, ""};
    }
    out << "firmware: " << platform::quote(path) << '\n';
    // An oversized file is reported without being checked record by record.
    if (file.tooLarge) {
        out << "firmware: " << file.size << " bytes, more than S-record text for the loader's flash can be; not read\n";
        return {1, false, ""};
    }
    out << "firmware: " << file.size << " bytes\n";
    const updatefiles::FirmwareFileCheck check(file.bytes, updatefiles::FirmwareFileCheck::Mode::AllProblems);
    const FirmwareReport report(check);
    for (const std::string& line : report.lines()) out << "firmware: " << line << '\n';
    for (const std::string& more : report.more()) out << "firmware: " << more << '\n';

    std::string types;
    // Lists only the record types present, e.g. "S0 1, S1 20, S9 1".
    for (size_t type = 0; type < check.recordsOfType().size(); ++type) {
        if (check.recordsOfType()[type] == 0) continue;
        types += (types.empty() ? "" : ", ") + std::string("S") + std::to_string(type) + " " +
                 std::to_string(check.recordsOfType()[type]);
    }
    const std::string marker =
        check.versionMarker() ? "version marker " + platform::quote(*check.versionMarker()) : "no version marker";
    const std::string records = std::to_string(check.records()) + (check.records() == 1 ? " record" : " records");
    // figures leaves out the per-type counts and the address range, which only the detail line
    // below shows. It is the text the result line uses when nothing is wrong.
    std::string figures = records + ", " + std::to_string(check.dataBytes()) +
                          " data bytes, " + marker;
    out << "firmware: " << records << (types.empty() ? "" : " (" + types + ")") << ", "
        << check.dataBytes() << " data bytes";
    // The -1 turns the end, one past the last data byte, into the last byte's address, so the
    // printed range is inclusive.
    if (check.dataBytes() > 0) out << " (" << hex8(check.dataStart()) << " to " << hex8(check.dataEnd() - 1) << ")";
    out << ", " << marker << '\n';
    if (check.standIn()) out << "firmware: " << StandInLine << '\n';
    // Unlike the loader's result, problemCount can be more than one.
    return {check.problemCount(), check.standIn(), figures};
}

// What the closing line adds about stand-ins.
std::string standInNote(bool loader, bool firmware) {
    // The note is appended to the result line whether or not problems were found.
    if (loader && firmware) return "; stand-in files, for the simulated receiver only";
    if (loader) return "; the loader is a stand-in, for the simulated receiver only";
    if (firmware) return "; the firmware is a stand-in, for the simulated receiver only";
    return "";
}

}  // namespace

int checkFiles(const std::string& loaderPath, const std::string& firmwarePath, std::ostream& out) {
    // Both files are checked even when the loader fails, so one run reports every finding before
    // the result line.
    const Summary loader = checkLoader(loaderPath, out);
    const Summary firmware = checkFirmware(firmwarePath, out);
    // A missing loader and two firmware findings give "result: 3 problems (loader 1, firmware 2)".
    const size_t problems = loader.problems + firmware.problems;
    const std::string standIn = standInNote(loader.standIn, firmware.standIn);
    if (problems == 0) {
        out << "result: sound (" << firmware.sound << ")" << standIn << "\n";
        return ExitSound;
    }
    out << "result: " << problems << (problems == 1 ? " problem" : " problems") << " (loader " << loader.problems
        << ", firmware " << firmware.problems << "): do not update with these files" << standIn << "\n";
    return ExitProblem;
}

int runCheckFiles(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::string loader, firmware;
    bool loaderGiven = false, firmwareGiven = false;
    // The request is acted on only after the whole command line is parsed, so a bad argument is a
    // usage error even beside --help.
    std::string request;  // the first of --help and --version
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "--version") {
            if (request.empty()) request = argument;
            continue;
        }
        const bool isLoader = argument == "--loader", isFirmware = argument == "--firmware";
        std::string problem;
        if (!isLoader && !isFirmware) {
            problem = "unknown argument " + platform::quote(argument);
        } else if (i + 1 == arguments.size()) {
            problem = argument + " needs a path";
        } else if ((isLoader && loaderGiven) || (isFirmware && firmwareGiven)) {
            problem = argument + " given twice";
        }
        if (!problem.empty()) {
            err << "ferrovane-checkfiles: " << problem << "; " << Usage << "\n";
            return ExitUsage;
        }
        (isLoader ? loader : firmware) = arguments[++i];
        (isLoader ? loaderGiven : firmwareGiven) = true;
    }
    // Both requests return ExitSound without checking either file.
    if (request == "--help") {
        out << Usage << "\n" << Help;
        return ExitSound;
    }
    if (request == "--version") {
        out << "ferrovane-checkfiles " << platform::programVersion() << "\n";
        return ExitSound;
    }
    // The names the update opens, in the root folder it opens them from.
    if (!loaderGiven) loader = platform::hostFilePath(L"dlgsp2.bin");
    // A file not given on the command line falls back to its fixed name in the device's root
    // folder.
    if (!firmwareGiven) firmware = platform::hostFilePath(L"Kelvo300_GPS_Firmware_R10.s");
    return checkFiles(loader, firmware, out);
}

}  // namespace checkfiles
