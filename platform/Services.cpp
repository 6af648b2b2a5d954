#include "platform/Services.h"

#include <utility>

namespace platform {

namespace {
// This thread's box watch, empty when none.
thread_local std::function<void()> boxWatch;

Services& current() {
    static Services installed;
    return installed;
}
}  // namespace

Services& services() { return current(); }

void install(const Services& replacement) { current() = replacement; }

MessageBoxPresenter& messageBoxes() {
    return current().messageBoxes ? *current().messageBoxes : stderrMessageBoxes();
}

BoxWatch::BoxWatch(std::function<void()> onBox) : outer_(std::exchange(boxWatch, std::move(onBox))) {}

BoxWatch::~BoxWatch() { boxWatch = std::move(outer_); }

Choices& choices() { return current().choices ? *current().choices : stderrChoices(); }

}  // namespace platform

int MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& title, uint32_t type) {
    if (platform::boxWatch) platform::boxWatch();
    return platform::messageBoxes().show(owner, text, title, type);
}
