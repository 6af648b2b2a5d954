// SPDX-License-Identifier: GPL-2.0-or-later
// What the Update command's taking and check of the two update files costs before an update
// starts, on the shipped-layout files (a 14,316-byte loader, 918,698 bytes of S-records in 19,141
// records): both read whole through the host's file service and checked as the dialog does, then
// the record check alone on the bytes in memory. Printed beside the update's own time (about 150 s).
//
//   file_check_bench [RUNS]     default 50; the first run is shown apart (its buffers are cold)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/posix/HostServices.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/FirmwareFileCheck.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/ui/UpdateFilesCheck.h"

namespace {

constexpr double UpdateSeconds = 150.0;  // a whole update of the shipped files at 115200 baud

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Print(const char* what, std::vector<double> ms, size_t bytes) {
    const double first = ms.front();
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%s: first %.2f ms, median %.2f ms, max %.2f ms over %zu runs (%.0f MB/s)\n", what, first, median,
                ms.back(), ms.size(), bytes / (median / 1000.0) / 1e6);
    std::printf("  -> the median is %.4f%% of a %.0f s update\n", 100.0 * median / 1000.0 / UpdateSeconds, UpdateSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("file-check-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const auto loader = updatefiles::LoaderImage::make();
    const std::string firmware = updatefiles::SRecordWriter::file(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "2.4.13.03.10"));
    std::ofstream(root / "dlgsp2.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(loader.data()), static_cast<std::streamsize>(loader.size()));
    std::ofstream(root / "Kelvo300_GPS_Firmware_R10.s", std::ios::binary) << firmware;
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    platform::installHostServices();

    int status = 0;
    std::vector<double> throughFiles, inMemory;
    for (int run = 0; run < runs && status == 0; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        UpdateFiles files = TakeUpdateFiles(L"dlgsp2.bin", L"Kelvo300_GPS_Firmware_R10.s");
        throughFiles.push_back(Millis(std::chrono::steady_clock::now() - t0));
        // The worker must find the file at its first record.
        char head[4] = {};
        uint32_t got = 0;
        if (!files.loader || !files.firmware || !files.refusal.empty() || !files.firmware->read(head, 4, got) ||
            std::string(head, got) != "S006") {
            std::fprintf(stderr, "file_check_bench: the shipped-layout files were not passed as sound\n");
            status = 1;
        }

        const auto t1 = std::chrono::steady_clock::now();
        const updatefiles::FirmwareFileCheck check(firmware, updatefiles::FirmwareFileCheck::Mode::FirstProblem);
        inMemory.push_back(Millis(std::chrono::steady_clock::now() - t1));
        if (!check.sound() || check.records() != 19'141) status = 1;
    }
    if (status == 0) {
        Print("take both files whole and check them (the Update command)", throughFiles, firmware.size());
        Print("record check alone, file in memory", inMemory, firmware.size());
    }
    std::filesystem::remove_all(root);
    return status;
}
