// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the two update files a firmware update reads: the loader stand-in "dlgsp2.bin" and the
// firmware "Kelvo300_GPS_Firmware_R10.s" in the shipped layout, both with the stand-in mark
// (updatefiles/StandIn.h): for the simulated receiver only. Deterministic, so a rebuild makes the
// same bytes; the stand-ins of the update files library make them.
//
//   make-update-files [--data-bytes N] LOADER_OUT FIRMWARE_OUT [VERSION]
//
// --data-bytes: a firmware file of N data bytes (16 a record) instead of the shipped 306,220,
// for tests that need a whole update in seconds.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ProgramVersion.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"

namespace {

// The version the update tool's dialog announces as the one after the update.
constexpr const char* AnnouncedVersion = "2.4.13.03.10";

bool writeWhole(const std::string& path, const void* data, size_t size) {
    // Beside the target, then renamed: a failed build step never leaves half a file behind.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.flush()) {
            std::fprintf(stderr, "make-update-files: cannot write %s\n", temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "make-update-files: cannot rename %s to %s\n", temporary.c_str(), path.c_str());
        return false;
    }
    return true;
}

constexpr const char* Usage = "usage: make-update-files [--data-bytes N] LOADER_OUT FIRMWARE_OUT [VERSION]";

// A version goes into the marker "VERSION=<text>;": none of its ends may be inside it.
bool isMarkerText(const std::string& text) {
    return !text.empty() && text.find_first_of("-; ") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
        if (arguments[0] == "--help")
            std::printf("%s\n"
                        "Writes the loader stand-in and an S-record firmware file in the shipped layout whose\n"
                        "data carry \"VERSION=<VERSION>;\" (default %s). Both carry the stand-in mark: they\n"
                        "are for the simulated receiver only.\n"
                        "  --data-bytes N   N data bytes (at least 64) instead of %zu\n"
                        "Exit status: 0 written, 1 a file could not be written, 2 a bad argument.\n",
                        Usage, AnnouncedVersion, updatefiles::FirmwareImage::ShippedSize);
        else
            std::printf("make-update-files %s\n", platform::programVersion());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    size_t dataBytes = updatefiles::FirmwareImage::ShippedSize;
    std::string problem;
    if (arguments.size() >= 2 && arguments[0] == "--data-bytes") {
        const std::string& text = arguments[1];
        unsigned long long n = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error != std::errc() || end != text.data() + text.size() || n < 64 || n > 16u << 20)
            problem = "--data-bytes: not a count from 64 to 16777216: \"" + text + "\"";
        dataBytes = static_cast<size_t>(n);
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    for (const std::string& argument : arguments)
        if (problem.empty() && argument.rfind("-", 0) == 0) problem = "unknown option \"" + argument + "\"";
    if (problem.empty() && (arguments.size() < 2 || arguments.size() > 3))
        problem = "two or three arguments after the options";
    const std::string version = arguments.size() == 3 ? arguments[2] : AnnouncedVersion;
    if (problem.empty() && !isMarkerText(version)) problem = "a version holds no \"-\", \";\" or space";
    if (!problem.empty()) {
        std::fprintf(stderr, "make-update-files: %s; %s\n", problem.c_str(), Usage);
        return 2;
    }
    // Both marked as stand-ins: the update tool sends them to the simulated receiver alone.
    const std::vector<uint8_t> loader = updatefiles::LoaderImage::standIn();
    const std::string firmware = updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::standIn(dataBytes, version));
    if (!writeWhole(arguments[0], loader.data(), loader.size())) return 1;
    if (!writeWhole(arguments[1], firmware.data(), firmware.size())) return 1;
    return 0;
}
