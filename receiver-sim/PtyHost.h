// SPDX-License-Identifier: GPL-2.0-or-later
// Serves a ReceiverModel on the master side of a new pseudo-terminal, in real time. The update
// tool (or a test) opens the slave like a serial port. The master sees the slave's termios, so
// the rate the tool set is read with tcgetattr + cfgetospeed and passed with every byte moved.
// While nobody has the slave open, the master reports POLLHUP (reads fail with EIO): that is the
// host's port being closed. Bytes move at the model's times to within the kernel's wake-up
// latency (tens of microseconds): the program sleeps until the next byte is due. While the port
// is closed it sleeps until someone opens the slave (inotify), not polling the master's POLLHUP.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "receiver-sim/ReceiverModel.h"
#include "receiver-sim/TraceFile.h"

namespace sim {

class PtyHost {
public:
    explicit PtyHost(ReceiverModel& model) : model_(model) {}
    ~PtyHost();
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    // Creates the pty (raw, non-blocking master, slave at 4800 until someone changes it).
    bool open(std::string& error);
    const std::string& slavePath() const { return slavePath_; }

    // Moves bytes until stop becomes non-zero. Time runs from open().
    void serve(const volatile std::sig_atomic_t& stop, TraceFile& trace);
    // Runs once when the model's hang-up closes the master (the program removes its link there).
    void onHangUp(std::function<void()> action) { onHangUp_ = std::move(action); }
    uint64_t nowNs() const;
    uint64_t nowMs() const { return nowNs() / 1'000'000; }

    // The rate of a termios speed value (B4800 -> 4800); 0 for one it does not know.
    static uint32_t rateOf(unsigned speed);

    // Bytes written by the host and not yet arrived at the receiver that are taken off the pty;
    // beyond them the host's writes wait in the pty, as they would in a UART's transmit queue.
    static constexpr size_t MaxBytesOnTheWayIn = 4096;

private:
    uint32_t currentRate();
    void readFromHost(uint32_t rate, uint64_t now, bool& hangUp);
    void writeToHost(uint32_t rate, uint64_t now);
    void closeMaster();
    void hangUpIfRequested(uint64_t now);
    void emitErrors();
    // Reads away the slave's open and close notices; they only wake the loop.
    void drainOpenWatch();

    ReceiverModel& model_;
    int master_ = -1;
    int openWatch_ = -1;  // inotify on the slave: its opens end the wait of a closed port
    std::string slavePath_;
    bool portOpen_ = false;
    std::vector<uint8_t> pendingOut_;
    int64_t startNs_ = 0;
    size_t errorsShown_ = 0;
    std::function<void()> onHangUp_;
};

}  // namespace sim
