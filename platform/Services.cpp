#include "platform/Services.h"

namespace platform {

namespace {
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

Choices& choices() { return current().choices ? *current().choices : stderrChoices(); }

}  // namespace platform

int MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& title, uint32_t type) {
    return platform::messageBoxes().show(owner, text, title, type);
}
