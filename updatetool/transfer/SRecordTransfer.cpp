// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/transfer/SRecordTransfer.h"

#include "platform/MessageBox.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/WaitSeconds.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/LoaderUpload.h"

namespace {

// The head is read first. It holds the 'S', the type digit and the two count digits that record[1]
// to record[3] are taken from.
constexpr uint32_t RecordHeadBytes = updatefiles::RecordHeadChars;

// Shows the box and returns 0, so each failure path is one return with the failure result.
int RecordFailure(const wchar_t* text) {
    MessageBox(nullptr, text, L"TransmitS_Record");
    return 0;
}

}  // namespace

// Bytes gather in line from index 0 until a line feed. Only the four characters ending that line
// decide the result.
int ReceiveTargetResponse(platform::SerialDevice* port, uint32_t limitSeconds) {
    uint8_t line[AckLineBufferBytes];
    uint32_t position = 0;
    const uint32_t start = SecondsClock();
    for (;;) {
        uint32_t count = 0;
        // A read that ends with no byte is not a failure: the loop goes on, and only the time
        // check below can end it.
        if (!(port && port->read(&line[position], 1, count))) {
            MessageBox(nullptr, L"Cannot receive from UART", L"ReceiveTargetResponse");
            return 0;
        }
        if (count > 1) {
            MessageBox(nullptr, L"Incorrect reception from UART", L"ReceiveTargetResponse");
            return 0;
        }
        if (count == 1) {
            if (line[position] == '\n') {
                // The line's last four characters: 'S', the code, one more, the LF.
                if (position >= 3 && line[position - 3] == 'S') {
                    const uint8_t code = line[position - 2];
                    if (code == '5' || code == 'A') return 1;
                    if (code == 'E') {
                        MessageBox(nullptr, L"Bad S-record transfer.Try Upload again.", L"Response");
                        return 0;
                    }
                }
                // Any other complete line is dropped, and the search starts again from index 0.
                position = 0;
            } else if (++position == AckLineBufferBytes) {
                position = 0;
            }
        }
        // After every read, so a line that chatters without acknowledging is given up on too.
        if (SecondsElapsedSince(start) > limitSeconds) return 2;
    }
}

int TransmitS_Record(platform::FileHandle* file, platform::SerialDevice* port, uint32_t& bytesSent,
                     uint32_t limitSeconds) {
    if (!file) return RecordFailure(L"Cannot read file");
    uint8_t record[RecordBufferBytes];
    uint32_t read = 0;
    if (!file->read(record, RecordHeadBytes, read)) return RecordFailure(L"Cannot receive from file");
    if (read != RecordHeadBytes) return RecordFailure(L"Incorrect reception from file");

    // The count is two hex digits. For example, "S113…" gives 1 × 16 + 3 = 19, so the body read is
    // 2 × (19 + 1) = 40 characters, line end included.
    const uint32_t count = HexDigitValue(record[2]) * 16 + HexDigitValue(record[3]);
    // A longer record would not fit the buffer: refused before its body is read.
    if (count > LargestRecordCount) return RecordFailure(L"*Incorrect reception from file");
    const uint32_t bodyBytes = 2 * (count + 1);
    if (!file->read(record + RecordHeadBytes, bodyBytes, read)) return RecordFailure(L"*Cannot receive from file");
    if (read != bodyBytes) return RecordFailure(L"*Incorrect reception from file");

    const uint32_t recordBytes = RecordHeadBytes + bodyBytes;
    uint32_t written = 0;
    // bytesSent is set before the result is checked, so a partial write still counts toward the
    // caller's total.
    const bool writeOk = port && port->write(record, recordBytes, written);
    bytesSent = written;
    if (!writeOk) return RecordFailure(L"Cannot transmit to UART");
    if (written != recordBytes) return RecordFailure(L"Incorrect transmission to UART");

    if (record[1] == '7' || record[1] == '9') return 2;  // the end record is not acknowledged
    // Only an acknowledgement lets the transfer go on. A rejection or a timed-out wait both give 0
    // here.
    return ReceiveTargetResponse(port, limitSeconds) == 1 ? 1 : 0;
}

int TransmitS_RecordFile() {
    SetStatus(L"Transmitting target S-records file..");
    platform::FileHandle* file = firmwareFile.get();
    // The size is used only for the percentage. A size of 0 keeps the percentage at 0.
    const uint32_t size = file ? file->size() : 0;
    uint32_t last = 0;
    uint32_t written = 0;
    int r = TransmitS_Record(file, GpsPort.handle.get(), written, AckLimitSeconds);
    uint32_t sent = written;
    while (r == 1) {
        // sent is the running total of bytes written. For example, a size of 10000 with 2550 sent
        // gives 25%.
        const uint32_t percent = size ? static_cast<uint32_t>(uint64_t{sent} * 100 / size) : 0;
        if (percent > last) {
            ReportPercent(percent);
            last = percent;
        }
        r = TransmitS_Record(file, GpsPort.handle.get(), written, AckLimitSeconds);
        sent += written;
    }
    // The loop ends only when r is not 1, so the result is 2 after an end record and 0 otherwise.
    return r;
}
