// SPDX-License-Identifier: GPL-2.0-or-later
// Other programs on the port as the test sets them; records every question it is asked.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/PortUsers.h"

namespace testing_support {

class FakePortUsers : public platform::PortUsers {
public:
    std::vector<platform::PortUser> holdersOf(const std::wstring& deviceName) override {
        std::lock_guard lock(mutex_);
        asked_.push_back(L"holdersOf " + deviceName);
        return holders;
    }
    std::vector<platform::PortUser> runningGpsd() override {
        std::lock_guard lock(mutex_);
        asked_.push_back(L"runningGpsd");
        return gpsd;
    }
    std::vector<std::wstring> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    std::vector<platform::PortUser> holders;
    std::vector<platform::PortUser> gpsd;

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> asked_;
};

}  // namespace testing_support
