// SPDX-License-Identifier: GPL-2.0-or-later
// Modal message boxes: the calling thread blocks until the user closes the box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CWnd;

namespace platform {

namespace MessageBoxType {
constexpr uint32_t Ok = 0x00;
constexpr uint32_t IconStop = 0x10;
}  // namespace MessageBoxType

constexpr int IdOk = 1;

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    // owner is null for a box owned by no window. Returns the id of the button pressed.
    virtual int show(CWnd* owner, const std::wstring& text, const std::wstring& title, uint32_t type) = 0;
    // True when whoever answers the boxes also reads standard error (a terminal, a log): a box
    // that would only repeat what standard error says is then left out.
    virtual bool userReadsStandardError() const { return false; }
};

// While it lives, onBox runs on the constructing thread just before each message box that thread
// shows, whoever calls MessageBox; boxes of other threads are not its business. A watch made
// inside another one replaces it until its own end.
class BoxWatch {
public:
    explicit BoxWatch(std::function<void()> onBox);
    ~BoxWatch();
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

private:
    std::function<void()> outer_;
};

}  // namespace platform

// The device's message box call, by role: text, title, type; owner may be null.
int MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& title,
               uint32_t type = platform::MessageBoxType::Ok);
