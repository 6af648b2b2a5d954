// SPDX-License-Identifier: GPL-2.0-or-later
// What Ferrovane costs the machine it runs on, from /proc (utime + stime of all its threads):
//  - a whole update on the console against receiver-sim: the CPU time from the Update press to
//    "Finished!" as a share of the wall time it took (the target: at most 2 %), beside the
//    simulator's own;
//  - the dialog left idle after the first version read, on the console and, when the build has
//    the window front end and Xvfb and xdotool are there, in a window on a private X server:
//    CPU seconds and wake-ups over the idle time.
//
//   update_cpu_bench [--no-pacing] [--records N] [--idle-seconds S]
//     paced at the wire's speed by default; 1,002 records (16,000 data bytes); 10 s idle.
//     About a minute and a half paced.
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/FerrovaneConsole.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/SimProcess.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#ifdef WITH_XVFB
#include "tests/window/XvfbDisplay.h"
#endif

using testing_support::FerrovaneConsole;
using testing_support::ProcessFigures;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string InitialVersion = "2.3.2.01.07";  // the simulator's, while its flash is empty
const std::string NewVersion = "7.1.0.00.01";

struct Options {
    bool paced = true;
    size_t records = 1000;  // data records; the file has two more (header and end)
    int idleSeconds = 10;
};

// CPU seconds and context switches of a process at one moment.
struct Sample {
    std::chrono::steady_clock::time_point at;
    double cpu = 0;
    uint64_t switches = 0;

    static Sample of(pid_t pid) {
        return {std::chrono::steady_clock::now(), ProcessFigures::cpuSeconds(pid).value_or(0),
                ProcessFigures::contextSwitches(pid)};
    }
};

double Seconds(const Sample& from, const Sample& to) { return std::chrono::duration<double>(to.at - from.at).count(); }

void PrintIdle(const char* frontEnd, const Sample& from, const Sample& to) {
    const double wall = Seconds(from, to);
    std::printf("idle dialog, %-7s %5.1f s: %.3f s of CPU (%.2f %% of one core), %.1f wake-ups a second\n", frontEnd,
                wall, to.cpu - from.cpu, 100.0 * (to.cpu - from.cpu) / wall,
                static_cast<double>(to.switches - from.switches) / wall);
}

bool ParseCount(const std::string& text, size_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        size_t value = 0;
        if (word == "--no-pacing") {
            options.paced = false;
        } else if (word == "--records" && i + 1 < argc && ParseCount(argv[++i], value)) {
            options.records = value;
        } else if (word == "--idle-seconds" && i + 1 < argc && ParseCount(argv[++i], value)) {
            options.idleSeconds = static_cast<int>(value);
        } else {
            return false;
        }
    }
    return true;
}

// The update on the console, with the idle console dialog before it; false when it went wrong.
bool UpdateOnTheConsole(const Options& options, const fs::path& root, const std::string& firmwareData) {
    std::vector<std::string> simArguments{"--flash", (root / "flash.bin").string(), "--initial-version", InitialVersion};
    if (!options.paced) simArguments.insert(simArguments.begin(), "--no-pacing");
    testing_support::SimProcess sim(RECEIVER_SIM_PROGRAM, simArguments);
    if (!sim.started()) {
        std::fprintf(stderr, "update_cpu_bench: receiver-sim did not start\n");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10min;
    FerrovaneConsole program(FERROVANE_PROGRAM, sim.ptyPath(), root, root / "stderr.txt");
    bool ok = program.waitForWarning(deadline);
    program.send("ok");
    ok = ok && program.follow({"TEXT 1022 \"" + InitialVersion + "\""}, deadline);
    if (!ok) {
        std::printf("the console dialog did not read the version; its console:\n%s", program.transcriptText().c_str());
        return false;
    }
    // Timer 1 ticks every 2 s: the idle dialog is not quite silent, but it must not spin.
    const Sample idleFrom = Sample::of(program.pid());
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    PrintIdle("console", idleFrom, Sample::of(program.pid()));

    const Sample from = Sample::of(program.pid());
    const Sample simFrom = Sample::of(sim.pid());
    program.send("press Update");
    ok = program.follow({"TEXT 1010 \"Finished!\""}, deadline);
    const Sample to = Sample::of(program.pid());
    const Sample simTo = Sample::of(sim.pid());
    ok = ok && program.quit(10s) == 0 && program.boxes().empty();
    const bool flashed = testing_support::SimProcess::readFile((root / "flash.bin").string()) == firmwareData;
    if (!ok || !flashed) {
        std::printf("the update failed%s; its console:\n%s", flashed ? "" : " (the flash does not hold the file)",
                    program.transcriptText().c_str());
        return false;
    }
    const double wall = Seconds(from, to);
    const double cpu = to.cpu - from.cpu;
    std::printf("whole update (%zu records, %s receiver-sim), Update to \"Finished!\": %.1f s of wall time\n",
                options.records + 2, options.paced ? "paced" : "unpaced", wall);
    // No wake-ups here: the worker thread's are gone with it by "Finished!".
    std::printf("  Ferrovane:    %6.2f s of CPU = %5.2f %% of the wall time (target: at most 2 %%)\n", cpu,
                100.0 * cpu / wall);
    std::printf("  receiver-sim: %6.2f s of CPU = %5.2f %% of the wall time\n", simTo.cpu - simFrom.cpu,
                100.0 * (simTo.cpu - simFrom.cpu) / wall);
    sim.stop();
    return true;
}

#ifdef WITH_XVFB
bool HaveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The window dialog left idle: Ferrovane on a private X server, its warning answered with Enter
// through xdotool as a user's keyboard would (no test entry in the shipped program).
void IdleWindow(const Options& options, const fs::path& root) {
    if (!HaveCommand("xdotool")) {
        std::printf("idle dialog, window: not measured (xdotool is not installed)\n");
        return;
    }
    window_tests::XvfbDisplay display;
    if (!display.running()) {
        std::printf("idle dialog, window: not measured (no X server: %s)\n", display.error().c_str());
        return;
    }
    testing_support::SimProcess sim(RECEIVER_SIM_PROGRAM, {"--initial-version", InitialVersion});
    if (!sim.started()) return;
    testing_support::ChildProcess program(FERROVANE_PROGRAM, {"--window"},
                                          {{"GSETTINGS_BACKEND", "memory"},
                                           {"DEVICE_COM2", sim.ptyPath()},
                                           {"DEVICE_ROOT", root.string()}},
                                          (root / "window.log").string(), testing_support::ChildProcess::Output::LogFile);
    const std::string find = "timeout 20 xdotool search --sync --onlyvisible --name '^Warning$'";
    const std::string box = window_tests::commandOutput(find);
    if (box.empty()) {
        std::printf("idle dialog, window: not measured (the warning box did not appear)\n");
        return;
    }
    // No window manager: the keyboard follows the pointer, so the pointer goes to the box first.
    const std::string id = box.substr(0, box.find('\n'));
    window_tests::commandOutput("xdotool mousemove --window " + id + " 20 20 key Return");
    // The first version read takes about 4 s against a talking receiver.
    std::this_thread::sleep_for(8s);
    if (!window_tests::commandOutput("xdotool search --onlyvisible --name '^Warning$'").empty() ||
        window_tests::commandOutput("xdotool search --onlyvisible --name '^Ferrovane$'").empty()) {
        std::printf("idle dialog, window: not measured (the dialog did not come up after the warning)\n");
        return;
    }
    const Sample from = Sample::of(program.pid());
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    PrintIdle("window", from, Sample::of(program.pid()));
    program.terminate();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: update_cpu_bench [--no-pacing] [--records N] [--idle-seconds S]\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("update-cpu-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const auto loader = updatefiles::LoaderImage::make();
    const auto data = updatefiles::FirmwareImage::make(options.records * 16, NewVersion);
    std::ofstream(root / "dlgsp2.bin", std::ios::binary) << std::string(loader.begin(), loader.end());
    std::ofstream(root / "Kelvo300_GPS_Firmware_R10.s", std::ios::binary) << updatefiles::SRecordWriter::file(data);

    const bool ok = UpdateOnTheConsole(options, root, std::string(data.begin(), data.end()));
#ifdef WITH_XVFB
    if (ok) IdleWindow(options, root);
#else
    std::printf("idle dialog, window: not measured (built without the window front end)\n");
#endif
    fs::remove_all(root);
    return ok ? 0 : 1;
}
