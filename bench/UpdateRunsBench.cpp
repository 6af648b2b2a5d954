// SPDX-License-Identifier: GPL-2.0-or-later
// Whole updates one after the other against one unpaced receiver-sim program, each by a fresh
// Ferrovane on the console (after a completed update its Update button stays disabled),
// alternating two firmware files of the shipped layout with different versions. Each run must
// end with "Finished!", no box, the flash equal to its file's data, and the next start showing
// the version it flashed. Prints each run's time and both programs' resident memory and
// descriptors, then the first run against the last: they should stay flat.
//
//   update_runs_bench [RUNS]      20 runs by default; about a minute each (63 s here)
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/FerrovaneConsole.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/SimProcess.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"

using testing_support::FerrovaneConsole;
using testing_support::ProcessFigures;
using namespace std::chrono_literals;

namespace {

const std::string InitialVersion = "2.3.2.01.07";  // the simulator's, while its flash is empty

struct Firmware {
    std::string version;
    std::string text;  // the S-record file
    std::string data;  // what the flash must hold after it
};

// The figures of one run; the largest seen while it ran.
struct Figures {
    double seconds = 0;
    uint64_t ferrovaneHwmKb = 0;
    size_t ferrovaneFds = 0;
    uint64_t simRssKb = 0;
    uint64_t simHwmKb = 0;
    size_t simFds = 0;
};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void Sample(pid_t ferrovane, pid_t sim, Figures& figures) {
    figures.ferrovaneHwmKb = std::max(figures.ferrovaneHwmKb, ProcessFigures::statusKb(ferrovane, "VmHWM").value_or(0));
    figures.ferrovaneFds = std::max(figures.ferrovaneFds, ProcessFigures::descriptors(ferrovane).size());
    figures.simRssKb = std::max(figures.simRssKb, ProcessFigures::statusKb(sim, "VmRSS").value_or(0));
    figures.simHwmKb = std::max(figures.simHwmKb, ProcessFigures::statusKb(sim, "VmHWM").value_or(0));
    figures.simFds = std::max(figures.simFds, ProcessFigures::descriptors(sim).size());
}

void PrintRow(const char* label, const Figures& f) {
    std::printf("  %-6s %7.1f s   Ferrovane VmHWM %6llu kB, %2zu fds   receiver-sim VmRSS %6llu kB, VmHWM %6llu kB, %2zu fds\n",
                label, f.seconds, static_cast<unsigned long long>(f.ferrovaneHwmKb), f.ferrovaneFds,
                static_cast<unsigned long long>(f.simRssKb), static_cast<unsigned long long>(f.simHwmKb), f.simFds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    if (argc > 1) {
        const std::string text = argv[1];
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
        if (error != std::errc() || end != text.data() + text.size() || runs < 1) {
            std::fprintf(stderr, "usage: update_runs_bench [RUNS]\n");
            return 2;
        }
    }
    const auto root = std::filesystem::temp_directory_path() / ("update-runs-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    Write(root / "dlgsp2.bin", Text(updatefiles::LoaderImage::make()));
    std::vector<Firmware> firmware;
    for (const char* version : {"7.1.0.00.01", "7.2.0.00.02"}) {
        const auto data = updatefiles::FirmwareImage::make(updatefiles::FirmwareImage::ShippedSize, version);
        firmware.push_back({version, updatefiles::SRecordWriter::file(data), Text(data)});
    }

    const std::string port = (root / "COM2").string();
    testing_support::SimProcess sim(RECEIVER_SIM_PROGRAM,
                                    {"--no-pacing", "--flash", (root / "flash.bin").string(), "--link", port});
    if (!sim.started()) {
        std::fprintf(stderr, "update_runs_bench: receiver-sim did not start\n");
        return 1;
    }
    std::printf("%d whole updates against one unpaced receiver-sim, a fresh Ferrovane each, files of %zu bytes "
                "(19,141 records) alternating %s and %s\n",
                runs, firmware[0].text.size(), firmware[0].version.c_str(), firmware[1].version.c_str());

    std::vector<Figures> all;
    std::string shown = InitialVersion;  // what the next start must show
    bool sound = true;
    // One more start after the last run, to see the version it flashed.
    for (int run = 1; run <= runs + 1 && sound; ++run) {
        const bool update = run <= runs;
        const Firmware& file = firmware[static_cast<size_t>(run - 1) % 2];
        if (update) Write(root / "Kelvo300_GPS_Firmware_R10.s", file.text);
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + 5min;
        Figures figures;
        FerrovaneConsole program(FERROVANE_PATH, port, root, root / "stderr.txt");
        auto watch = [&] { Sample(program.pid(), sim.pid(), figures); };
        bool ok = program.waitForWarning(deadline);
        program.send("ok");
        ok = ok && program.follow({"TEXT 1022 \"" + shown + "\""}, deadline, watch);
        if (update) {
            program.send("press Update");
            ok = ok && program.follow({"TEXT 1010 \"Finished!\""}, deadline, watch);
        }
        watch();
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ok = ok && program.quit(10s) == 0 && program.boxes().empty();
        const bool flashed = !update || testing_support::SimProcess::readFile((root / "flash.bin").string()) == file.data;
        if (!ok || !flashed) {
            std::printf("run %d failed%s; its console:\n%s", run, flashed ? "" : " (the flash does not hold the file)",
                        program.transcriptText().c_str());
            sound = false;
            break;
        }
        if (!update) {
            std::printf("  the start after run %d shows %s\n", runs, shown.c_str());
            break;
        }
        all.push_back(figures);
        PrintRow(("run " + std::to_string(run)).c_str(), figures);
        shown = file.version;
    }
    const int simStatus = sim.stop();
    std::filesystem::remove_all(root);
    if (!sound || all.empty()) return 1;

    std::printf("first against last (the largest seen during the run):\n");
    PrintRow("first", all.front());
    PrintRow("last", all.back());
    double total = 0;
    for (const Figures& f : all) total += f.seconds;
    std::printf("  %zu runs in %.1f s, %.1f s a run on average; receiver-sim exit status %d\n", all.size(), total,
                total / static_cast<double>(all.size()), simStatus);
    return simStatus == 0 ? 0 : 1;
}
