// SPDX-License-Identifier: GPL-2.0-or-later
// sim-flash-check: does the simulated receiver hold what the update files held?
//
//   sim-flash-check FIRMWARE.s FLASH.bin [LOADER.bin UPLOADED.bin]
//
// Decodes the S-record file's data records into the image they describe (address 0 upwards)
// and compares it with the simulator's flash file; with two more files, compares the loader
// image with the simulator's last loader upload. Exit 0 when all equal, 1 otherwise, 2 on use.
// --help and --version print and exit 0.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProgramVersion.h"
#include "receiver-sim/Crc32.h"
#include "updatefiles/LoaderRecordRules.h"

namespace {

// Prints its own message, so callers only return 1.
bool readWhole(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sim-flash-check: cannot read %s\n", path);
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// The image the data records describe; false with a message at the first bad line.
bool decode(const std::string& text, std::vector<uint8_t>& image, const char* path) {
    // Blank lines still count, so reported numbers match the file's lines.
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        // Accepts CRLF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto verdict = updatefiles::LoaderRecordRules::read(line);
        // Stops at the first line the loader's record rules refuse; nothing after it is decoded.
        if (!verdict.taken()) {
            std::fprintf(stderr, "sim-flash-check: %s line %zu: %s\n", path, number,
                         updatefiles::LoaderRecordRules::describe(verdict).c_str());
            return false;
        }
        const updatefiles::SRecord& record = verdict.record;
        // Only data records carry image bytes; other record kinds are checked but add nothing.
        if (!record.isData()) continue;
        const size_t end = record.address + record.data.size();
        // Gaps fill with 0xFF: a 4-byte record at address 0x10 in an empty image makes it 0x14
        // bytes, of which 0x00 to 0x0F are 0xFF. A later record overwrites bytes an earlier one
        // wrote.
        if (image.size() < end) image.resize(end, 0xFF);
        std::copy(record.data.begin(), record.data.end(), image.begin() + record.address);
    }
    return true;
}

std::string describe(const std::string& bytes) {
    sim::Crc32 crc;
    crc.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return std::to_string(bytes.size()) + " bytes, CRC-32 " + sim::Crc32::hex(crc.value());
}

bool same(const char* what, const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        std::printf("%s: equal (%s)\n", what, describe(actual).c_str());
        return true;
    }
    // at becomes the length of the common prefix: "ABCD" against "ABXD" gives 2, and "AB" against
    // "ABC" gives 2, the shorter length.
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    std::printf("%s: DIFFERENT: expected %s, found %s; first difference at byte %zu\n", what,
                describe(expected).c_str(), describe(actual).c_str(), at);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: sim-flash-check FIRMWARE.s FLASH.bin [LOADER.bin UPLOADED.bin]";
    // --help and --version count only as the sole argument.
    const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    if (help || (argc == 2 && std::strcmp(argv[1], "--version") == 0)) {
        if (help)
            std::printf("%s\n"
                        "Compares the simulated receiver's flash file with the data of the S-record file,\n"
                        "and the loader image with the simulator's last loader upload.\n"
                        "Exit status: 0 all equal, 1 a difference or an unreadable file, 2 a bad argument.\n",
                        usage);
        else
            std::printf("sim-flash-check %s\n", platform::programVersion());
        // A failed flush of the printed text exits 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Any argument starting with "-" counts as an option wherever it stands, and options are
    // always refused here, so a lone "-" or a file name beginning with "-" also gives exit 2.
    const auto option = std::find_if(argv + 1, argv + argc, [](const char* a) { return a[0] == '-'; });
    if (option != argv + argc || (argc != 3 && argc != 5)) {
        const std::string problem =
            option != argv + argc ? "unknown option \"" + std::string(*option) + "\"" : "two or four files";
        std::fprintf(stderr, "sim-flash-check: %s; %s\n", problem.c_str(), usage);
        return 2;
    }
    std::string firmware, flash;
    std::vector<uint8_t> image;
    // Decoding runs only when both files were read; any of these failures exits 1, not 2.
    if (!readWhole(argv[1], firmware) || !readWhole(argv[2], flash) || !decode(firmware, image, argv[1])) return 1;
    bool ok = same("flash against the firmware file's data", std::string(image.begin(), image.end()), flash);
    if (argc == 5) {
        std::string loader, uploaded;
        if (!readWhole(argv[3], loader) || !readWhole(argv[4], uploaded)) return 1;
        // same runs first, so the loader comparison is printed even when the flash already
        // differed.
        ok = same("loader upload against the loader image", loader, uploaded) && ok;
    }
    return ok ? 0 : 1;
}
