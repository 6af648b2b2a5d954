// SPDX-License-Identifier: GPL-2.0-or-later
// For programs without a front end: a question is written to standard error and nothing is
// chosen, so whatever asked goes on as if the user had declined.
#include <cstdio>
#include <mutex>

#include "platform/Services.h"
#include "platform/Text.h"

namespace platform {

namespace {
class StderrChoices : public Choices {
public:
    std::optional<size_t> choose(const std::wstring& title, const std::wstring& text,
                                 const std::vector<std::wstring>& items) override {
        std::lock_guard lock(mutex_);
        std::fprintf(stderr, "[choice] %s: %s\n", toUtf8(title).c_str(), toUtf8(text).c_str());
        for (size_t i = 0; i < items.size(); ++i)
            std::fprintf(stderr, "[choice]   %zu. %s\n", i + 1, toUtf8(items[i]).c_str());
        std::fputs("[choice] nothing chosen: no one to ask\n", stderr);
        std::fflush(stderr);
        return std::nullopt;
    }

private:
    std::mutex mutex_;
};
}  // namespace

Choices& stderrChoices() {
    static StderrChoices choices;
    return choices;
}

}  // namespace platform
