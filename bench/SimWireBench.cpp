// SPDX-License-Identifier: GPL-2.0-or-later
// Prints how closely the paced simulator keeps to the wire: 2,001 S-records of 48 bytes, each
// answered "SA" CR LF, at 115200 baud. The wire needs 2,001 x 52 bytes x 10 bits = 9.03 s.
//  - on virtual time, the model alone (its trace must give exactly the wire's time);
//  - over a pty against the receiver-sim program, in real time, the way the update tool works:
//    one write per record, then one-byte reads until the LF.
// Also the CPU time the simulator spent, and each exchange's time over the wire's.
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/TermiosSerialDevice.h"
#include "receiver-sim/ReceiverModel.h"
#include "updatefiles/SRecordWriter.h"

// Passed to posix_spawn so receiver-sim starts with this process's environment.
extern char** environ;

namespace {

constexpr size_t Records = 2001;
// One byte on the wire is 10 bits (start, 8 data, stop), so at 115200 baud it takes about 86.8 us.
constexpr double ByteSeconds = 10.0 / 115200;
// Each exchange is a 48-byte record plus its 4-byte "SA" CR LF answer, so 2,001 × 52 × 86.8 us
// gives about 9.03 s.
constexpr double WireSeconds = Records * 52 * ByteSeconds;

// Builds the records once so every measurement sends the same bytes. Record i is an S3 record at
// address i × 16 whose 16 data bytes all equal the low byte of i.
std::vector<std::string> recordsToSend() {
    std::vector<std::string> out;
    for (size_t i = 0; i < Records; ++i) {
        const std::vector<uint8_t> data(16, static_cast<uint8_t>(i));
        out.push_back(updatefiles::SRecordWriter::record('3', static_cast<uint32_t>(i * 16), data.data(), data.size()));
    }
    return out;
}

// Drives the model on its own nanosecond clock, with no process or pty. When pacing adds nothing
// beyond the byte times, the elapsed virtual time equals WireSeconds.
void OnVirtualTime(const std::vector<std::string>& records) {
    sim::Options options;
    options.pacing = true;
    options.startState = static_cast<uint32_t>(sim::Mode::LoaderRunning);
    sim::ReceiverModel model(options);
    uint64_t now = 1'000'000'000;
    const uint64_t start = now;
    // Brings the model to the start time before the first write, so the measured span begins at
    // start.
    model.advanceToNs(now);
    uint8_t buffer[16];
    std::string line;
    for (const std::string& record : records) {
        model.hostWriteNs(reinterpret_cast<const uint8_t*>(record.data()), record.size(), 115200, now);
        line.clear();
        // Reads until the answer line ends in LF. When the model reports no further activity, the
        // loop breaks instead of waiting forever. now only moves forward because of the max.
        while (line.empty() || line.back() != '\n') {
            const auto next = model.nextActivityNs();
            if (!next) break;
            now = std::max(now, *next);
            const size_t n = model.hostReadNs(buffer, sizeof buffer, 115200, now);
            line.append(buffer, buffer + n);
        }
    }
    // Virtual elapsed time is converted from ns to seconds. recordsAccepted shows whether every
    // record was taken.
    std::printf("model on virtual time: %.4f s for the exchange (the wire: %.4f s), %zu records accepted\n",
                (now - start) / 1e9, WireSeconds, model.recordsAccepted());
}

// Runs receiver-sim as a child whose stdout is a pipe. Its first line must be "PTY <path>", which
// gives the pty this side opens like the update tool's serial port.
void OverAPty(const std::vector<std::string>& records) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the pipe's write end, and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = RECEIVER_SIM_PROGRAM, loader = "--start-loader";
    char* argv[] = {program.data(), loader.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
        std::perror("receiver-sim");
        return;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so the read below sees end of file if the child exits
    // without printing.
    close(out[1]);
    std::string first;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') first.push_back(c);
    // rfind at position 0 checks for the "PTY " prefix, and substr(4) leaves the path.
    if (first.rfind("PTY ", 0) != 0) {
        std::fprintf(stderr, "receiver-sim did not report its pty\n");
        return;
    }
    uint32_t error = 0;
    auto port = platform::TermiosSerialDevice::open(first.substr(4), error);
    if (!port) {
        std::fprintf(stderr, "cannot open %s: %u\n", first.c_str() + 4, error);
        return;
    }
    platform::LineSettings s;
    port->getLineSettings(s);
    s.baudRate = 115200;
    s.flags = 0x0001;  // GpsPort's
    port->setLineSettings(s);
    port->setTimeouts({0, 0, 1000, 0, 1000});
    usleep(100'000);  // the simulator sees the port open at this rate

    std::vector<double> over;  // each exchange's time beyond its 52 byte times, in microseconds
    size_t answered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& record : records) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t count = 0;
        port->write(record.data(), static_cast<uint32_t>(record.size()), count);
        std::string line;
        uint8_t byte = 0;
        while (line.empty() || line.back() != '\n') {
            // A failed read or a zero-byte timeout ends the line, so a lost answer costs one
            // timeout and does not hang the loop. The exchange is still timed.
            if (!port->read(&byte, 1, count) || count == 0) break;
            line.push_back(static_cast<char>(byte));
        }
        // Only the exact four-byte answer counts as answered.
        if (line == "SA\r\n") ++answered;
        // Subtracts the 52 byte times (about 4,514 us). An exchange of 4,600 us is recorded as
        // about 86 us over.
        over.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() -
                       52 * ByteSeconds * 1e6);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    port.reset();
    kill(pid, SIGTERM);
    int status = 0;
    // Reaping the child matters here, because RUSAGE_CHILDREN counts only children that have ended
    // and been waited for.
    waitpid(pid, &status, 0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // User plus system time: whole seconds, then microseconds scaled to seconds.
    const double simCpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::sort(over.begin(), over.end());
    // Takes the sorted value at the rounded-down rank. With 2,001 values, p 0.99 picks index
    // 1,980.
    auto pct = [&](double p) { return over[static_cast<size_t>(p * (over.size() - 1))]; };
    std::printf("receiver-sim over a pty, paced: %.3f s for the exchange (the wire: %.3f s, ratio %.4f), %zu of %zu answered\n",
                wall, WireSeconds, wall / WireSeconds, answered, records.size());
    std::printf("  one exchange beyond its 52 byte times: median %.0f us, p90 %.0f us, p99 %.0f us, max %.0f us\n",
                pct(0.5), pct(0.9), pct(0.99), over.back());
    // The CPU figure covers the simulator's whole run, including start-up, but is divided by the
    // exchange's wall time only.
    std::printf("  simulator CPU time: %.3f s over its whole run (%.0f%% of one core during the exchange)\n", simCpu,
                100.0 * simCpu / wall);
}

// The same exchange against a responder that answers at once, without any pacing: what a pty
// round trip costs by itself on this machine, the part of the overhead above that is not the
// simulator's.
void PtyRoundTripAlone(const std::vector<std::string>& records) {
    // The master is set raw so the responder sees the written bytes unchanged, with no echo or
    // line editing on its side.
    int master = -1, slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    uint32_t error = 0;
    auto port = platform::TermiosSerialDevice::open(name, error);
    ::close(slave);
    if (!port) return;
    platform::LineSettings s;
    port->getLineSettings(s);
    s.baudRate = 115200;
    s.flags = 0x0001;
    port->setLineSettings(s);
    port->setTimeouts({0, 0, 1000, 0, 1000});
    // The responder answers "SA\r\n" for each LF it reads, as soon as it reads it. It stops after
    // one answer per record, or when a read or write fails.
    std::thread responder([master, n = records.size()] {
        char buffer[256];
        for (size_t answered = 0; answered < n;) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) return;
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] != '\n') continue;
                if (::write(master, "SA\r\n", 4) != 4) return;
                ++answered;
            }
        }
    });
    std::vector<double> micros;
    for (const std::string& record : records) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t count = 0;
        port->write(record.data(), static_cast<uint32_t>(record.size()), count);
        std::string line;
        uint8_t byte = 0;
        while (line.empty() || line.back() != '\n') {
            if (!port->read(&byte, 1, count) || count == 0) break;
            line.push_back(static_cast<char>(byte));
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    // The join returns once the responder has sent n answers, which the loop above has consumed.
    responder.join();
    port.reset();
    ::close(master);
    std::sort(micros.begin(), micros.end());
    auto pct = [&](double p) { return micros[static_cast<size_t>(p * (micros.size() - 1))]; };
    std::printf("pty round trip alone (an unpaced responder, same loop): median %.0f us, p90 %.0f us, p99 %.0f us\n",
                pct(0.5), pct(0.9), pct(0.99));
}

}  // namespace

// All three measurements use the same record list, so their times compare directly.
int main() {
    const auto records = recordsToSend();
    OnVirtualTime(records);
    OverAPty(records);
    PtyRoundTripAlone(records);
    return 0;
}
