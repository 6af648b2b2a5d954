// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/ProcessFigures.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace testing_support {

// Lists /proc/<pid>/fd, where each link is named by its descriptor number, and reads its target. A
// process that is gone sets error, and the loop runs no times, giving an empty list.
std::vector<std::string> ProcessFigures::descriptors(pid_t pid) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        std::from_chars(name.data(), name.data() + name.size(), fd);
        // A descriptor closed between the listing and the look is simply not there.
        std::error_code gone;
        const auto target = std::filesystem::read_symlink(entry.path(), gone);
        if (!gone) found.emplace_back(fd, target.string());
    }
    // Sorting the (number, target) pairs gives numeric order, 2, 9, 10, rather than the names'
    // text order, 10, 2, 9.
    std::sort(found.begin(), found.end());
    std::vector<std::string> lines;
    for (const auto& [fd, target] : found) lines.push_back(std::to_string(fd) + " -> " + target);
    return lines;
}

// Returns the number on the first line that starts with "<field>:", so "VmRSS:    10240 kB" gives
// 10240. A missing file, a missing field, or a line with no digit gives nothing.
std::optional<uint64_t> ProcessFigures::statusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon in the prefix keeps a short name from matching a longer field that begins with
        // it, such as "Vm" against "VmRSS:".
        if (line.rfind(field + ":", 0) != 0) continue;
        const size_t digits = line.find_first_of("0123456789");
        if (digits == std::string::npos) return std::nullopt;
        uint64_t kb = 0;
        std::from_chars(line.data() + digits, line.data() + line.size(), kb);
        return kb;
    }
    return std::nullopt;
}

// Sums the two tick counts and divides by the ticks per second: utime 250 plus stime 50 at 100
// ticks a second gives 3.0 s.
std::optional<double> ProcessFigures::cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    // The name in parentheses may hold spaces: the fields are counted after its closing one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    uint64_t utime = 0;
    uint64_t stime = 0;
    // Fields 3 to 13 come first; utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stoull(field);
        if (number == 15) stime = std::stoull(field);
    }
    // False when the line ended before field 15. The loop stops at 16 without reading on, so a
    // full line leaves the stream good.
    if (!fields) return std::nullopt;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Adds the voluntary and involuntary counts from every thread's status, so threads at 10+2 and 5+1
// give 18. A process that is gone gives 0.
uint64_t ProcessFigures::contextSwitches(pid_t pid) {
    uint64_t total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) != 0 && line.rfind("nonvoluntary_ctxt_switches:", 0) != 0)
                continue;
            const size_t digits = line.find_first_of("0123456789");
            uint64_t count = 0;
            if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), count);
            total += count;
        }
    }
    return total;
}

// In "1234 (my (app)) S 1 ..." the last ')' ends the name, and the letter sits two places after
// it. An unreadable file leaves line empty and gives 0.
char ProcessFigures::state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) S ...": the name may hold spaces and parentheses, the last ')' ends it.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

}  // namespace testing_support
