// SPDX-License-Identifier: GPL-2.0-or-later
// receiver-sim: the simulated GPS receiver on a pseudo-terminal. Prints "PTY <slave path>" as its
// first line on stdout, then serves until SIGTERM or SIGINT, writes the rest of the trace and
// exits 0 (--help and --version print and exit 0). Exit 2: bad arguments; 1: the pty, the link,
// the trace or the flash file could not be set up, or the flash file could not be written when
// the loader committed an image.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ProgramVersion.h"
#include "receiver-sim/CommandLine.h"
#include "receiver-sim/Flash.h"
#include "receiver-sim/PtyHost.h"
#include "receiver-sim/ReceiverModel.h"
#include "receiver-sim/TraceFile.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

// Makes link point at target. Only a symbolic link may be replaced (a stale one, or another
// simulator's): whatever else stands at that path is someone's file.
bool makeLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symbolic link: not replaced";
        return false;
    }
    // Made beside and renamed over: the path never stands empty for a tool that opens it.
    const std::string temp = link + ".receiver-sim-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
        error = "cannot create link " + link + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(temp.c_str(), link.c_str()) != 0) {
        error = "cannot create link " + link + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Removes link only while it still points at target: another simulator may have taken it over.
void removeLink(const std::string& link, const std::string& target) {
    std::vector<char> buffer(target.size() + 2);
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n >= 0 && std::string(buffer.data(), static_cast<size_t>(n)) == target) ::unlink(link.c_str());
}

// The loader the host uploaded, for whoever checks it against the file it came from.
bool writeLoaderImage(const std::string& path, const std::vector<uint8_t>& image) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (out && std::fclose(out) != 0) return false;
    if (!ok) std::fprintf(stderr, "receiver-sim: cannot write the loader image to %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    sim::ProgramOptions options;
    std::string error;
    if (!sim::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "receiver-sim: %s; %s\n", error.c_str(), sim::CommandLine::usageLine());
        return 2;
    }
    if (options.help || options.version) {
        if (options.help) std::fputs(sim::CommandLine::usage(), stdout);
        else std::printf("receiver-sim %s\n", platform::programVersion());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    if (!options.model.flashFile.empty()) {
        const std::string problem = sim::Flash::checkWritable(options.model.flashFile);
        if (!problem.empty()) {
            std::fprintf(stderr, "receiver-sim: flash file cannot be written: %s\n", problem.c_str());
            return 1;
        }
    }
    sim::TraceFile trace;
    if (!options.traceFile.empty() && !trace.open(options.traceFile, error)) {
        std::fprintf(stderr, "receiver-sim: %s\n", error.c_str());
        return 1;
    }
    sim::ReceiverModel model(options.model);
    sim::PtyHost host(model);
    if (!host.open(error)) {
        std::fprintf(stderr, "receiver-sim: %s\n", error.c_str());
        return 1;
    }
    if (!options.linkPath.empty() && !makeLink(options.linkPath, host.slavePath(), error)) {
        std::fprintf(stderr, "receiver-sim: %s\n", error.c_str());
        return 1;
    }
    // A hung-up line takes its name with it, as a pulled adapter takes its device node.
    if (!options.linkPath.empty()) host.onHangUp([&] { removeLink(options.linkPath, host.slavePath()); });
    std::printf("PTY %s\n", host.slavePath().c_str());
    std::fflush(stdout);

    host.serve(stopRequested, trace);

    if (!options.linkPath.empty()) removeLink(options.linkPath, host.slavePath());
    bool written = true;
    if (!options.loaderFile.empty()) written = writeLoaderImage(options.loaderFile, model.loaderImage());
    return model.errors().empty() && written ? 0 : 1;
}
