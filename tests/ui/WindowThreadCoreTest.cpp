// SPDX-License-Identifier: GPL-2.0-or-later
// The window thread's core that every front end stands on: the order in which work from other
// threads is served, the timers on a virtual clock, and a shutdown that lets every waiter go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "platform/ui/WindowThreadCore.h"

using platform::ui::DialogEvents;
using platform::ui::WindowThreadCore;
using namespace std::chrono_literals;

namespace {

// Records every event it is given, in order.
class RecordingEvents : public DialogEvents {
public:
    std::vector<std::string> log;
    platform::ui::PressOutcome buttonPressed(int id) override {
        log.push_back("button " + std::to_string(id));
        return platform::ui::PressOutcome::Taken;
    }
    void okCommand() override { log.push_back("ok"); }
    void cancelCommand() override { log.push_back("cancel"); }
    void closeRequest() override { log.push_back("close"); }
    void timerFired(uint32_t id) override { log.push_back("tick " + std::to_string(id)); }
    void textEdited(int index, const std::wstring&, int) override { log.push_back("edit " + std::to_string(index)); }
};

class VirtualTime {
public:
    WindowThreadCore::Hooks hooks() {
        WindowThreadCore::Hooks hooks;
        hooks.now = [this] { return start_ + elapsed; };
        return hooks;
    }
    std::chrono::milliseconds elapsed{0};

private:
    WindowThreadCore::Clock::time_point start_ = WindowThreadCore::Clock::now();
};

// Waits (in real time, briefly) until a thread has queued its work.
void waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(1ms);
}

}  // namespace

TEST(WindowThreadCore, WorkFromOtherThreadsIsServedInTheOrderItWasMade) {
    WindowThreadCore core;
    RecordingEvents events;
    auto window = core.addDialog(events);
    std::vector<std::string> served;
    std::atomic<int> queued{0};
    std::thread first([&] {
        core.post([&] { served.push_back("posted"); });
        ++queued;
    });
    first.join();
    std::thread requester([&] {
        ++queued;
        core.request([&] { served.push_back("request"); });
    });
    waitUntil([&] { return queued == 2; });
    std::this_thread::sleep_for(20ms);  // the request is in the queue by now
    core.postClose(window);
    while (core.serveQueued()) {
    }
    requester.join();
    EXPECT_EQ(served, (std::vector<std::string>{"posted", "request"}));
    EXPECT_EQ(events.log, std::vector<std::string>{"close"});
    EXPECT_FALSE(core.serveQueued());
}

TEST(WindowThreadCore, CloseRequestsReachOnlyADialogThatIsStillRunning) {
    WindowThreadCore core;
    RecordingEvents ended;
    RecordingEvents removed;
    auto endedWindow = core.addDialog(ended);
    auto removedWindow = core.addDialog(removed);
    core.postClose(endedWindow);
    core.postClose(removedWindow);
    core.dialogEnded(endedWindow);
    core.removeDialog(removedWindow);
    while (core.serveQueued()) {
    }
    EXPECT_TRUE(ended.log.empty());
    EXPECT_TRUE(removed.log.empty());
}

TEST(WindowThreadCore, ADueTimerFiresOnceHoweverLateAndNeverAfterItWasKilled) {
    VirtualTime time;
    WindowThreadCore core(time.hooks());
    RecordingEvents events;
    auto window = core.addDialog(events);
    core.setTimer(window, 1, 500);
    core.setTimer(window, 100, 1);
    core.setTimer(window, 7, 10);
    EXPECT_FALSE(core.fireDueTimer());  // nothing is due yet

    time.elapsed = 5000ms;  // ten periods of timer 1 missed
    core.killTimer(window, 7);
    while (core.fireDueTimer()) {
    }
    // The one due first (100) goes first; each fires once and counts afresh from now.
    EXPECT_EQ(events.log, (std::vector<std::string>{"tick 100", "tick 1"}));

    events.log.clear();
    time.elapsed += 1ms;
    EXPECT_TRUE(core.fireDueTimer());
    EXPECT_FALSE(core.fireDueTimer());
    EXPECT_EQ(events.log, std::vector<std::string>{"tick 100"});

    // Setting a running timer again replaces it and counts afresh.
    time.elapsed += 400ms;
    core.setTimer(window, 1, 500);
    time.elapsed += 200ms;
    core.killTimer(window, 100);
    EXPECT_FALSE(core.fireDueTimer());
    EXPECT_EQ(core.timerPeriod(window, 1), 500u);
    EXPECT_FALSE(core.timerPeriod(window, 100).has_value());
    core.removeDialog(window);
    EXPECT_FALSE(core.nextTimerDue().has_value());
}

TEST(WindowThreadCore, TheLoopServesTheQueueBeforeADueTimerAndSleepsUntilMoreComes) {
    VirtualTime time;
    WindowThreadCore core(time.hooks());
    RecordingEvents events;
    auto window = core.addDialog(events);
    core.setTimer(window, 1, 10);
    time.elapsed = 10ms;  // due; the virtual clock then stands still, so it ticks once
    core.post([&] { events.log.push_back("first"); });
    core.post([&] { events.log.push_back("second"); });
    std::thread later;
    core.runLoop([&] {
        // Once all that waits is done, another thread brings more: the loop must wake for it.
        if (events.log.size() == 3 && !later.joinable()) {
            later = std::thread([&] {
                std::this_thread::sleep_for(30ms);
                core.post([&] { events.log.push_back("later"); });
            });
        }
        return events.log.size() == 4;
    });
    later.join();
    EXPECT_EQ(events.log, (std::vector<std::string>{"first", "second", "tick 1", "later"}));

    // finished is asked before every step: what comes after it stays queued for the next loop.
    events.log.clear();
    core.post([&] { events.log.push_back("ends it"); });
    core.post([&] { events.log.push_back("left for later"); });
    core.runLoop([&] { return !events.log.empty(); });
    EXPECT_EQ(events.log, std::vector<std::string>{"ends it"});
    EXPECT_TRUE(core.hasQueued());
}

TEST(WindowThreadCore, WaitForWorkSleepsUnlessAnotherThreadChangedSomething) {
    using Clock = WindowThreadCore::Clock;
    WindowThreadCore core;
    // The window thread's own change does not wake it: a loop that makes one on every turn
    // (the console after its input ended) would spin.
    core.update([] {});
    auto start = Clock::now();
    core.waitForWork(start + 100ms);
    EXPECT_GE(Clock::now() - start, 90ms);
    // Another thread's change does, even when it came before the wait.
    std::thread([&] { core.update([] {}); }).join();
    start = Clock::now();
    core.waitForWork(start + 10s);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(WindowThreadCore, ShutdownLetsEveryWaiterGoAndRefusesLaterRequests) {
    auto core = std::make_unique<WindowThreadCore>();
    std::atomic<int> ran{0};
    std::atomic<int> refused{0};
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (!core->request([&] { ++ran; })) ++refused;
        });
    }
    waiters.emplace_back([&] {
        if (!core->waitOffThread([] { return false; })) ++released;
    });
    std::this_thread::sleep_for(50ms);  // all four are waiting: nothing serves them
    core->shutdown();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(released, 1);
    std::thread late([&] { EXPECT_FALSE(core->request([&] { ++ran; })); });
    late.join();
    EXPECT_FALSE(core->serveQueued());
    core.reset();
    EXPECT_EQ(ran, 0);
}

// The console's boxes and requests of other threads wait in the same core: a console that goes
// away (end of the program) must not leave them waiting for ever.
TEST(ConsoleShutdown, ThreadsWaitingInTheConsoleAreLetGoWhenItIsDestroyed) {
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    std::FILE* out = std::fopen("/dev/null", "w");
    ASSERT_NE(out, nullptr);
    auto console = std::make_unique<platform::console::ConsoleFrontEnd>(input[0], out);
    platform::ui::FrontEnd* frontEnd = console.get();  // the threads use it while the test resets console
    std::atomic<int> boxAnswer{0};
    std::atomic<bool> requestRan{false};
    std::atomic<int> finished{0};
    std::thread worker([&] {
        boxAnswer = frontEnd->messageBox(platform::ui::NoWindow, L"Transfer failed", L"Error", 0x10);
        ++finished;
    });
    std::thread requester([&] {
        frontEnd->runOnWindowThread([&] { requestRan = true; });
        ++finished;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(finished, 0);  // nobody answers and no loop runs
    console.reset();
    worker.join();
    requester.join();
    EXPECT_EQ(boxAnswer, platform::IdOk);
    EXPECT_FALSE(requestRan);
    ::close(input[1]);
    ::close(input[0]);
    std::fclose(out);
}
