// Writes the two update files a firmware update reads: the loader stand-in "dlgsp2.bin" and the
// firmware "Kelvo300_GPS_Firmware_R10.s" in the shipped layout. Deterministic, so a rebuild
// makes the same bytes; the stand-ins of the update files library make them.
//
//   make-update-files LOADER_OUT FIRMWARE_OUT [VERSION]
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make-update-files LOADER_OUT FIRMWARE_OUT [VERSION]\n");
        return 2;
    }
    const std::string version = argc == 4 ? argv[3] : AnnouncedVersion;
    const std::vector<uint8_t> loader = updatefiles::LoaderImage::make(updatefiles::LoaderImage::ShippedSize);
    const std::string firmware = updatefiles::SRecordWriter::file(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, version));
    if (!writeWhole(argv[1], loader.data(), loader.size())) return 1;
    if (!writeWhole(argv[2], firmware.data(), firmware.size())) return 1;
    return 0;
}
