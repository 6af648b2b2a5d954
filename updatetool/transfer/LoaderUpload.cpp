// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/transfer/LoaderUpload.h"

#include <string>

#include "platform/MessageBox.h"
#include "platform/ui/CProgressCtrl.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"

namespace {

// written is zeroed first, so with no handle or a failed call it stays 0 and the caller's count
// check reports it too.
bool WriteGpsPort(const void* data, uint32_t count, uint32_t& written) {
    written = 0;
    return GpsPort.handle && GpsPort.handle->write(data, count, written);
}

}  // namespace

// Each call moves the bar by one step, whatever percent has jumped by since the last call.
void ReportPercent(uint32_t percent) {
    SetStatus(std::to_wstring(percent) + L"%");
    if (progressBar) progressBar->StepIt();
}

void TransmitTargetLoader() {
    SetStatus(L"Transmitting target loader binary file..");
    // With no file the size is 0: the header carries length 0 and the byte loop does not run.
    const uint32_t size = loaderFile ? loaderFile->size() : 0;

    // Example: a size of 0x00012345 gives the header 53 00 00 01 23 45.
    const uint8_t header[LoaderHeaderBytes] = {
        LoaderHeaderFirstByte, 0x00, static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
        static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    uint32_t written = 0;
    // Two independent checks: a failed call that also moved too few bytes shows both boxes.
    if (!WriteGpsPort(header, LoaderHeaderBytes, written))
        MessageBox(nullptr, L"Error.. Incorrect upload of target loader file", L"Update");
    if (written != LoaderHeaderBytes)
        MessageBox(nullptr, L"Error.. Incorrect upload of target loader file", L"Update");

    // Not cleared between bytes: after a failed read the previous byte goes out again.
    uint8_t transfer = LoaderHeaderFirstByte;
    uint32_t last = 0;
    // k runs from 1 so that the last byte gives exactly 100%. A size of 0 skips the loop, so the
    // division below never divides by zero.
    for (uint32_t k = 1; k <= size; ++k) {
        uint32_t read = 0;
        if (!(loaderFile && loaderFile->read(&transfer, 1, read)))
            MessageBox(nullptr, L"Error.. Cannot receive from file", L"Update");
        if (read != 1) MessageBox(nullptr, L"Error.. Incorrect upload of target loader file", L"Update");

        if (!WriteGpsPort(&transfer, 1, written)) MessageBox(nullptr, L"Error.. Cannot transmit to UART", L"Update");
        if (written != 1) MessageBox(nullptr, L"Error.. Incorrect transmit to UART", L"Update");

        // The 64-bit product keeps k × 100 from overflowing on large images. With a size of 250, k
        // = 3 gives 300 / 250 = 1.
        const uint32_t percent = static_cast<uint32_t>(uint64_t{k} * 100 / size);
        // Only increases are shown. last starts at 0, so 0% is never reported: with a size of 250,
        // k = 1 and 2 give 0 and stay silent.
        if (percent > last) {
            ReportPercent(percent);
            last = percent;
        }
    }

    // The trailer goes out even after earlier failures, because no failure stops the upload.
    const uint8_t trailer[LoaderTrailerBytes] = {0, 0, 0, 0};
    if (!WriteGpsPort(trailer, LoaderTrailerBytes, written))
        MessageBox(nullptr, L"Error.. Cannot transmit to UART", L"Update");
    if (written != LoaderTrailerBytes) MessageBox(nullptr, L"Error.. Incorrect transmit to UART", L"Update");
}
