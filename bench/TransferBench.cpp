// SPDX-License-Identifier: GPL-2.0-or-later
// How fast the firmware transfer runs over a pseudo-terminal against the receiver-sim program,
// with the shipped-layout files (a 14,316-byte loader, 19,141 records of 918,698 bytes).
//
//   transfer_bench            unpaced: the software cost of one record round trip (both sides)
//   transfer_bench --paced    paced at 115200 baud: wall time against the wire's floor (~90 s), and
//                             the loader upload's span on the simulated wire against its floor
//
// The upload and the records go through the program's own TransmitTargetLoader and
// TransmitS_RecordFile on the real serial layer; only the waits between the steps are left out.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Services.h"
#include "platform/posix/HostServices.h"
#include "tests/support/SimProcess.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/ReceiverMessages.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/LoaderUpload.h"
#include "updatetool/transfer/SRecordTransfer.h"

namespace {

constexpr double BitsPerByte = 10.0;
constexpr double Baud = 115200.0;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Time of the first note of the simulator's trace that starts with text ("  12.345 --- text"), or -1.
double TraceNoteSeconds(const std::string& tracePath, const std::string& text) {
    std::ifstream trace(tracePath);
    std::string line;
    while (std::getline(trace, line)) {
        const size_t note = line.find(" --- ");
        if (note != std::string::npos && line.compare(note + 5, text.size(), text) == 0) return std::atof(line.c_str());
    }
    return -1;
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const bool paced = argc > 1 && std::string(argv[1]) == "--paced";
    const auto root = std::filesystem::temp_directory_path() / ("transfer-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    setenv("DEVICE_ROOT", root.c_str(), 1);
    const auto loaderImage = updatefiles::LoaderImage::make();
    const std::string firmware = updatefiles::SRecordWriter::file(
        updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, "9.9"));
    Write(root / "dlgsp2.bin", std::string(loaderImage.begin(), loaderImage.end()));
    Write(root / "Kelvo300_GPS_Firmware_R10.s", firmware);

    std::vector<std::string> simArguments = {"--start-binary", "38400", "--flash", (root / "flash.bin").string()};
    if (!paced) simArguments.push_back("--no-pacing");
    // The trace stamps each byte with its time on the simulated wire: the upload's own span.
    const std::string tracePath = (root / "trace.txt").string();
    if (paced) simArguments.insert(simArguments.end(), {"--trace", tracePath});
    testing_support::SimProcess sim(RECEIVER_SIM_PROGRAM, simArguments);
    if (!sim.started()) {
        std::fprintf(stderr, "transfer_bench: receiver-sim did not start\n");
        return 1;
    }
    setenv("DEVICE_COM2", sim.ptyPath().c_str(), 1);
    platform::installHostServices();

    // Into boot mode as the update does it, without its waits.
    OpenGpsPort(true);
    ChangeGpsPortBaud(38400);
    SendBinaryFrame(FlashUpdateFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SendBinaryFrame(BootCommandFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ChangeGpsPortBaud(115200);

    loaderFile = platform::files().openForReading(L"dlgsp2.bin");
    firmwareFile = platform::files().openForReading(L"Kelvo300_GPS_Firmware_R10.s");
    auto start = std::chrono::steady_clock::now();
    TransmitTargetLoader();
    const double loaderSeconds = Seconds(std::chrono::steady_clock::now() - start);
    const double pauseSeconds = 0.5;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the loader starts

    start = std::chrono::steady_clock::now();
    const int result = TransmitS_RecordFile();
    const double recordSeconds = Seconds(std::chrono::steady_clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the end record reaches the flash
    OpenGpsPort(false);
    loaderFile.reset();
    firmwareFile.reset();
    const int simStatus = sim.stop();
    const bool flashed = result == 2 && std::filesystem::exists(root / "flash.bin");
    const double headerAt = paced ? TraceNoteSeconds(tracePath, "loader upload header:") : -1;
    const double imageAt = paced ? TraceNoteSeconds(tracePath, "loader image received:") : -1;
    // From the first header byte's start to the trailer's last bit, as the receiver saw it; -1 when
    // the trace does not tell.
    const double loaderOnWire =
        headerAt >= 0 && imageAt >= headerAt ? imageAt - headerAt + LoaderHeaderBytes * BitsPerByte / Baud : -1;
    std::filesystem::remove_all(root);

    const size_t records = 19141, acknowledgements = records - 1;
    const double loaderBytes = LoaderHeaderBytes + loaderImage.size() + LoaderTrailerBytes;
    const double loaderFloor = loaderBytes * BitsPerByte / Baud;
    const double recordFloor = (firmware.size() + acknowledgements * 4.0) * BitsPerByte / Baud;
    std::printf("transfer over a pty against receiver-sim, %s; transfer result %d, flash %s\n",
                paced ? "paced at 115200 baud" : "unpaced", result, flashed ? "written" : "NOT written");
    if (paced) {
        // The upload's writes return once the pty has queued the bytes: its wire time shows in the
        // records' start, so the two are also given together.
        std::printf("  loader upload: %.0f bytes queued in %.3f s, wire floor %.3f s\n", loaderBytes, loaderSeconds,
                    loaderFloor);
        if (loaderOnWire >= 0) {
            std::printf("  loader upload on the wire: %.3f s, wire floor %.3f s, ratio %.4f (goal <= 1.02)\n",
                        loaderOnWire, loaderFloor, loaderOnWire / loaderFloor);
        } else {
            std::printf("  loader upload on the wire: not found in the simulator's trace\n");
        }
        std::printf("  records: %zu in %.3f s, wire floor %.3f s, ratio %.4f\n", records, recordSeconds, recordFloor,
                    recordSeconds / recordFloor);
        if (loaderOnWire >= 0) {
            // The first record waits behind what is left of the loader on the wire after the pause.
            const double backlog = std::max(0.0, loaderOnWire - loaderSeconds - pauseSeconds);
            std::printf("  records from the loader's last byte on: %.3f s, ratio %.4f (goal <= 1.02)\n",
                        recordSeconds - backlog, (recordSeconds - backlog) / recordFloor);
        }
        std::printf("  loader and records: %.3f s, wire floor %.3f s, ratio %.4f\n",
                    loaderSeconds + pauseSeconds + recordSeconds, loaderFloor + pauseSeconds + recordFloor,
                    (loaderSeconds + pauseSeconds + recordSeconds) / (loaderFloor + pauseSeconds + recordFloor));
        std::printf("  software delay per round trip beyond the wire: %.1f us\n",
                    (loaderSeconds + pauseSeconds + recordSeconds - loaderFloor - pauseSeconds - recordFloor) /
                        acknowledgements * 1e6);
    } else {
        std::printf("  loader upload: %.0f bytes in %.3f s (%.2f us a byte)\n", loaderBytes, loaderSeconds,
                    loaderSeconds / loaderBytes * 1e6);
        std::printf("  records: %zu in %.3f s, %.1f us per record round trip (goal <= 100 us, <= 2 s in all)\n",
                    records, recordSeconds, recordSeconds / records * 1e6);
    }
    return flashed && simStatus == 0 ? 0 : 1;
}
