// SPDX-License-Identifier: GPL-2.0-or-later
// The program's signal thread with real signals, sent to this process with kill as a terminal or
// the system sends them. A program of its own: no other test's thread may take a signal first.
// Each test gives the window thread's mask and the signals' actions back as it found them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ProgramSignals.h"
#include "platform/posix/HostServices.h"

using platform::ProgramSignals;
using Kind = ProgramSignals::Kind;
using Request = ProgramSignals::Request;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const int AllSeven[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

// What a receiver was handed, in order.
class Received {
public:
    std::function<void(const Request&)> receiver() {
        return [this](const Request& request) {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            changed_.notify_all();
        };
    }
    // True once count requests have come, within the limit.
    bool waitFor(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    }
    std::vector<Request> all() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
};

std::atomic<int> reachedAHandler{0};

bool pendingHere(int signal) {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, signal) == 1;
}

// Until the signal thread has taken the signal (it is no longer pending), and a moment for it to
// note what it took.
bool taken(int signal) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pendingHere(signal)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(50ms);
    return true;
}

size_t threadsOfThisProcess() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

class ProgramSignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
        for (int signal : AllSeven) ::sigaction(signal, nullptr, &actions_[signal]);
        reachedAHandler = 0;
    }
    void TearDown() override {
        // Taken here what nobody took, before the mask lets it act.
        sigset_t seven;
        sigemptyset(&seven);
        for (int signal : AllSeven) sigaddset(&seven, signal);
        ::pthread_sigmask(SIG_BLOCK, &seven, nullptr);
        const timespec none{};
        while (::sigtimedwait(&seven, nullptr, &none) > 0) {
        }
        for (int signal : AllSeven) ::sigaction(signal, &actions_[signal], nullptr);
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    // A signal that the program's thread does not take reaches this instead of ending or stopping
    // the test.
    static void catchWhatIsNotTaken() {
        struct sigaction caught {};
        caught.sa_handler = [](int) { ++reachedAHandler; };
        sigemptyset(&caught.sa_mask);
        for (int signal : AllSeven) ::sigaction(signal, &caught, nullptr);
    }
    static void send(int signal) { ::kill(::getpid(), signal); }

    sigset_t mask_{};
    std::map<int, struct sigaction> actions_;
};

}  // namespace

TEST_F(ProgramSignalsTest, EachSignalOfTheSetIsTakenAsTheRequestItStandsFor) {
    const struct {
        const char* legend;
        int signal;
        Kind kind;
    } cases[] = {
        {"Ctrl-C", SIGINT, Kind::End},
        {"kill", SIGTERM, Kind::End},
        {"a terminal that went away", SIGHUP, Kind::End},
        {"Ctrl-\\, which would dump a core", SIGQUIT, Kind::End},
        {"Ctrl-Z", SIGTSTP, Kind::Stop},
        {"a background job that reads its terminal", SIGTTIN, Kind::Stop},
        {"a background job that writes to its terminal (stty tostop)", SIGTTOU, Kind::Stop},
    };
    catchWhatIsNotTaken();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Received got;
        ProgramSignals signals;
        signals.deliverTo(got.receiver());
        send(c.signal);
        EXPECT_TRUE(got.waitFor(1, 5s));
        EXPECT_EQ(got.all(), (std::vector<Request>{{c.kind, c.signal}}));
        EXPECT_EQ(reachedAHandler.load(), 0) << "not taken: it would have acted on the spot";
        reachedAHandler = 0;
    }
}

TEST_F(ProgramSignalsTest, RequestsBeforeAReceiverAreKeptOneOfEachKindAndHandedOnceToTheNextOne) {
    ProgramSignals signals;
    // One at a time: signals pending together are taken lowest number first.
    for (int signal : {SIGTERM, SIGINT, SIGTSTP, SIGTTIN}) {
        send(signal);
        ASSERT_TRUE(taken(signal)) << ::strsignal(signal);
    }
    Received first;
    signals.deliverTo(first.receiver());
    EXPECT_TRUE(first.waitFor(2, 5s)) << "the requests that came before were dropped";
    EXPECT_FALSE(first.waitFor(3, 100ms)) << "a second request of a kind adds nothing";
    EXPECT_EQ(first.all(), (std::vector<Request>{{Kind::End, SIGTERM}, {Kind::Stop, SIGTSTP}}));

    Received second;
    signals.deliverTo(second.receiver());
    EXPECT_FALSE(second.waitFor(1, 100ms)) << "handed once";

    // No receiver again (the program is ending): kept for whoever comes next.
    signals.deliverTo({});
    send(SIGHUP);
    ASSERT_TRUE(taken(SIGHUP));
    EXPECT_FALSE(second.waitFor(1, 100ms)) << "handed to a receiver that was taken back";
    signals.deliverTo(second.receiver());
    EXPECT_TRUE(second.waitFor(1, 5s));
    EXPECT_EQ(second.all(), (std::vector<Request>{{Kind::End, SIGHUP}}));
    EXPECT_EQ(first.all().size(), 2u);
}

TEST_F(ProgramSignalsTest, ASignalIgnoredAtTheStartStaysIgnored) {
    for (int ignored : AllSeven) {
        SCOPED_TRACE(::strsignal(ignored));
        // As nohup starts a program, and a shell without job control its background jobs.
        ::signal(ignored, SIG_IGN);
        const int marker = ignored == SIGTERM ? SIGINT : SIGTERM;
        Received got;
        {
            ProgramSignals signals;
            signals.deliverTo(got.receiver());
            sigset_t blocked;
            ::pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
            EXPECT_EQ(sigismember(&blocked, ignored), 0) << "blocked: it would wait, and a program started later too";
            send(ignored);
            send(marker);
            EXPECT_TRUE(got.waitFor(1, 5s));
            EXPECT_FALSE(got.waitFor(2, 100ms));
        }
        EXPECT_EQ(got.all(), (std::vector<Request>{{Kind::End, marker}}));
        struct sigaction now {};
        ::sigaction(ignored, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        TearDown();
        SetUp();
    }
}

TEST_F(ProgramSignalsTest, TheDestructorStopsTheThreadAndLaterSignalsStayPending) {
    // ThreadSanitizer's runtime starts a thread of its own with the first thread: not counted.
    std::thread([] {}).join();
    const size_t before = threadsOfThisProcess();
    Received got;
    auto signals = std::make_unique<ProgramSignals>();
    EXPECT_EQ(threadsOfThisProcess(), before + 1) << "one thread of its own";
    signals->deliverTo(got.receiver());
    {
        // A destructor that never gets its thread to end would hang the test (SIGTERM is taken).
        std::mutex mutex;
        std::condition_variable changed;
        bool destroyed = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, 5s, [&] { return destroyed; })) return;
            std::fputs("the destructor did not return within 5 s: its thread goes on\n", stderr);
            std::_Exit(1);
        });
        signals.reset();
        {
            std::lock_guard lock(mutex);
            destroyed = true;
        }
        changed.notify_all();
        watchdog.join();
    }
    // The thread is gone from the process a moment after it was joined.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (threadsOfThisProcess() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(threadsOfThisProcess(), before) << "the signal thread still runs";
    send(SIGTERM);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(pendingHere(SIGTERM)) << "taken by a thread that should be gone";
    EXPECT_TRUE(got.all().empty());
}

// Quarlen starts Ferrovane while its own signal thread runs: the new program must get every one
// of the signals unblocked, or Ctrl-C and kill would not reach a program that takes none itself.
TEST_F(ProgramSignalsTest, AProgramStartedLaterGetsNoneOfTheSignalsBlocked) {
    std::string pattern = (fs::temp_directory_path() / "signals-root-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::copy_file(START_PROBE_PATH, root / "probe.exe");
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    const fs::path report = root / "report";
    ::setenv("PROBE_REPORT", report.c_str(), 1);
    std::ofstream(report.string() + ".go").flush();  // the probe ends as soon as it has reported

    bool started = false;
    {
        ProgramSignals signals;
        started = platform::hostProcesses().start(L"\\probe.exe");
        // Read while the signal thread still runs.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string text;
        while (started && std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(report);
            text.assign(std::istreambuf_iterator<char>(in), {});
            if (text.find("done") != std::string::npos) break;
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_NE(text.find("\nblocked none\n"), std::string::npos) << text;
        const size_t at = text.find("pid ");
        if (at != std::string::npos) ::waitpid(std::atoi(text.c_str() + at + 4), nullptr, 0);
    }
    ::unsetenv("PROBE_REPORT");
    ::unsetenv("DEVICE_ROOT");
    EXPECT_TRUE(started);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
