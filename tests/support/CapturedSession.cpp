// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/CapturedSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace testing_support {

std::vector<SessionWrite> ReadCapturedSession(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot read the captured session " << path;
        return {};
    }
    std::vector<SessionWrite> writes;
    std::string line;
    // number counts every line, comments and blank lines included, so a failure names the file's
    // own line.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        double seconds = 0;
        SessionWrite write{};
        fields >> seconds >> write.baud;
        std::string hex;
        while (fields >> hex) write.bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        // Any malformed line discards everything read so far and returns an empty list.
        if (fields.bad() || seconds < 0 || write.baud == 0 || write.bytes.empty()) {
            ADD_FAILURE() << path << ":" << number << ": not \"seconds rate bytes\": " << line;
            return {};
        }
        // Seconds are rounded to the nearest millisecond: 1.2345 s gives 1234.5 + 0.5, that is
        // 1235 ms.
        write.atMs = static_cast<uint64_t>(seconds * 1000 + 0.5);
        writes.push_back(std::move(write));
    }
    return writes;
}

std::string ReplayCapturedSession(sim::ReceiverModel& model, const std::vector<SessionWrite>& writes, uint64_t startMs,
                                  uint64_t tailMs) {
    std::string received;
    uint8_t buffer[512];
    // Reads before the first write happen at that write's rate, or at 4800 when there are no
    // writes.
    uint32_t baud = writes.empty() ? 4800 : writes.front().baud;
    // Reads repeatedly until the model has nothing more to give at time ms.
    auto readUntil = [&](uint64_t ms) {
        for (size_t n; (n = model.hostRead(buffer, sizeof buffer, baud, ms)) > 0;)
            received.append(reinterpret_cast<const char*>(buffer), n);
    };
    model.setHostPortOpen(true, startMs);
    uint64_t now = startMs;
    for (const SessionWrite& write : writes) {
        // Reads every 10 ms up to the write's time, then once exactly at it, all before switching
        // to the write's rate, so bytes due before the write are read at the old rate.
        for (; now < startMs + write.atMs; now += 10) readUntil(now);
        now = startMs + write.atMs;
        readUntil(now);
        baud = write.baud;
        model.hostWrite(write.bytes.data(), write.bytes.size(), baud, now);
    }
    // The same 10 ms polling continues for tailMs after the last write, plus one last read at the
    // end time, before the port is closed.
    for (const uint64_t end = now + tailMs; now < end; now += 10) readUntil(now);
    readUntil(now);
    model.setHostPortOpen(false, now);
    return received;
}

}  // namespace testing_support
