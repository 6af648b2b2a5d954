#include "tests/support/ProcessFigures.h"


#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <utility>

namespace testing_support {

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
    std::sort(found.begin(), found.end());
    std::vector<std::string> lines;
    for (const auto& [fd, target] : found) lines.push_back(std::to_string(fd) + " -> " + target);
    return lines;
}

std::optional<uint64_t> ProcessFigures::statusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) != 0) continue;
        const size_t digits = line.find_first_of("0123456789");
        if (digits == std::string::npos) return std::nullopt;
        uint64_t kb = 0;
        std::from_chars(line.data() + digits, line.data() + line.size(), kb);
        return kb;
    }
    return std::nullopt;
}

char ProcessFigures::state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) S ...": the name may hold spaces and parentheses, the last ')' ends it.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

}  // namespace testing_support
