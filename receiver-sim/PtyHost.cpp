// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/PtyHost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace sim {

namespace {

constexpr size_t MaxPendingOut = 64 * 1024;

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PtyHost::~PtyHost() {
    closeMaster();
    if (openWatch_ >= 0) ::close(openWatch_);
}

uint32_t PtyHost::rateOf(unsigned speed) {
    static const struct {
        unsigned speed;
        uint32_t rate;
    } rates[] = {
        {B0, 0},           {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
        {B150, 150},       {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},
        {B1800, 1800},     {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
        {B38400, 38400},   {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
        {B500000, 500000}, {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
        {B3500000, 3500000}, {B4000000, 4000000},
    };
    for (const auto& r : rates)
        if (r.speed == speed) return r.rate;
    return 0;  // BOTHER and the like: no rate the receiver can match
}

bool PtyHost::open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = std::string("posix_openpt: ") + std::strerror(errno);
        return false;
    }
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("grantpt/unlockpt: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = name;
    termios t{};
    if (tcgetattr(master_, &t) != 0) {
        error = std::string("tcgetattr: ") + std::strerror(errno);
        return false;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    if (tcsetattr(master_, TCSANOW, &t) != 0) {
        error = std::string("tcsetattr: ") + std::strerror(errno);
        return false;
    }
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = std::string("fcntl O_NONBLOCK: ") + std::strerror(errno);
        return false;
    }
    // A master whose slave was never opened reports nothing; once a slave has been opened and
    // closed it reports POLLHUP until the next open. Open and close it once, so the closed port
    // is seen from the start.
    const int slave = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        error = "cannot open " + slavePath_ + ": " + std::strerror(errno);
        return false;
    }
    ::close(slave);
    // Without the watch the closed port is polled, as the master gives no other sign of an open.
    openWatch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (openWatch_ >= 0 && inotify_add_watch(openWatch_, slavePath_.c_str(), IN_OPEN) < 0) {
        ::close(openWatch_);
        openWatch_ = -1;
    }
    startNs_ = steadyNs();
    return true;
}

uint64_t PtyHost::nowNs() const { return static_cast<uint64_t>(steadyNs() - startNs_); }

uint32_t PtyHost::currentRate() {
    termios t{};
    if (tcgetattr(master_, &t) != 0) return 0;
    return rateOf(static_cast<unsigned>(cfgetospeed(&t)));
}

void PtyHost::closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyHost::serve(const volatile std::sig_atomic_t& stop, TraceFile& trace) {
    // Wake when a byte is due, not up to 50 us later (the default slack of a sleeping thread).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    constexpr uint64_t MaxSleepNs = 20'000'000;  // trace lines and hang-ups are looked at this often
    constexpr uint64_t MaxClosedSleepNs = 100'000'000;  // and this often while nobody has the port open
    // Nobody has the slave open yet.
    portOpen_ = false;
    model_.setHostPortOpenNs(false, nowNs());
    while (!stop) {
        uint64_t now = nowNs();
        hangUpIfRequested(now);
        if (master_ < 0) {
            model_.advanceToNs(now);
            trace.write(model_.traceLog(), now / 1'000'000, false);
            emitErrors();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }

        // A closed port's master reports POLLHUP all along: wait for an open of the slave instead.
        // Meanwhile the receiver's output is lost unseen, so it is caught up with now and then.
        const bool waitForOpen = !portOpen_ && openWatch_ >= 0;
        uint64_t sleepNs = waitForOpen ? MaxClosedSleepNs : MaxSleepNs;
        if (auto next = model_.nextActivityNs(); next && !waitForOpen)
            sleepNs = *next <= now ? 0 : std::min(*next - now, MaxSleepNs);
        const bool roomForInput = model_.bytesOnTheWayIn() < MaxBytesOnTheWayIn;
        const timespec timeout{static_cast<time_t>(sleepNs / 1'000'000'000), static_cast<long>(sleepNs % 1'000'000'000)};
        pollfd watched[2] = {
            {master_, static_cast<short>((roomForInput ? POLLIN : 0) | (pendingOut_.empty() ? 0 : POLLOUT)), 0},
            {openWatch_, POLLIN, 0}};
        const int r = waitForOpen ? ppoll(&watched[1], 1, &timeout, nullptr)
                                  : ppoll(watched, openWatch_ >= 0 ? 2 : 1, &timeout, nullptr);
        if (r < 0 && errno != EINTR) break;
        if (r < 0) continue;
        if (watched[1].revents & POLLIN) drainOpenWatch();
        pollfd& p = watched[0];
        if (waitForOpen) {
            // Where the line stands now: opened (and maybe closed again) or still closed.
            p.revents = 0;
            if (::poll(&p, 1, 0) < 0) continue;
        }
        now = nowNs();
        const uint32_t rate = currentRate();
        bool hangUp = (p.revents & POLLHUP) != 0;
        if (!hangUp && !portOpen_) {
            portOpen_ = true;
            model_.setHostPortOpenNs(true, now);
        }
        // Bytes the host wrote reach the receiver whatever happens to the port afterwards.
        if (p.revents & POLLIN) readFromHost(rate, now, hangUp);
        // A hang-up at a record comes before that record's answer reaches the host.
        hangUpIfRequested(now);
        if (master_ < 0) continue;
        if (hangUp) {
            if (portOpen_) {
                portOpen_ = false;
                pendingOut_.clear();
                model_.setHostPortOpenNs(false, now);
            }
            model_.advanceToNs(now);
            trace.write(model_.traceLog(), now / 1'000'000, false);
            emitErrors();
            // The master keeps reporting POLLHUP while nobody has the slave open: do not spin.
            if (openWatch_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        writeToHost(rate, now);
        trace.write(model_.traceLog(), now / 1'000'000, false);
        emitErrors();
    }
    model_.advanceToNs(nowNs());
    trace.write(model_.traceLog(), nowMs(), true);
    emitErrors();
}

void PtyHost::hangUpIfRequested(uint64_t now) {
    if (master_ < 0 || !model_.hangUpRequested(now / 1'000'000)) return;
    // The name goes first: whoever sees the line fail finds no name to open again.
    if (onHangUp_) onHangUp_();
    closeMaster();
    if (portOpen_) model_.setHostPortOpenNs(false, now);
    portOpen_ = false;
    pendingOut_.clear();
    model_.noteHostEventNs("hang-up: pty master closed", now);
}

void PtyHost::drainOpenWatch() {
    alignas(inotify_event) char notices[4096];
    while (::read(openWatch_, notices, sizeof notices) > 0) {
    }
}

void PtyHost::emitErrors() {
    const auto& errors = model_.errors();
    for (; errorsShown_ < errors.size(); ++errorsShown_)
        std::fprintf(stderr, "receiver-sim: error: %s\n", errors[errorsShown_].c_str());
}

void PtyHost::readFromHost(uint32_t rate, uint64_t now, bool& hangUp) {
    uint8_t buffer[MaxBytesOnTheWayIn];
    while (model_.bytesOnTheWayIn() < MaxBytesOnTheWayIn) {
        const ssize_t n = ::read(master_, buffer, MaxBytesOnTheWayIn - model_.bytesOnTheWayIn());
        if (n > 0) {
            model_.hostWriteNs(buffer, static_cast<size_t>(n), rate, now);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        hangUp = true;  // EIO (no slave open) or end of file
        return;
    }
}

void PtyHost::writeToHost(uint32_t rate, uint64_t now) {
    uint8_t buffer[4096];
    for (;;) {
        const size_t n = model_.hostReadNs(buffer, sizeof buffer, rate, now);
        if (n == 0) break;
        pendingOut_.insert(pendingOut_.end(), buffer, buffer + n);
    }
    if (pendingOut_.size() > MaxPendingOut) {
        pendingOut_.erase(pendingOut_.begin(), pendingOut_.end() - static_cast<std::ptrdiff_t>(MaxPendingOut));
    }
    size_t done = 0;
    while (done < pendingOut_.size()) {
        const ssize_t n = ::write(master_, pendingOut_.data() + done, pendingOut_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EAGAIN: the slave's queue is full; EIO: gone (the next poll says so)
    }
    pendingOut_.erase(pendingOut_.begin(), pendingOut_.begin() + static_cast<std::ptrdiff_t>(done));
}

}  // namespace sim
