// SPDX-License-Identifier: GPL-2.0-or-later
// A power status the test sets: the AC line status, or a failed query. Counts the queries.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Power.h"

namespace testing_support {

class FakePower : public platform::Power {
public:
    bool query(platform::PowerStatus& out) override {
        ++queries;
        if (fails) return false;
        out.acLineStatus = acLineStatus;
        return true;
    }

    uint8_t acLineStatus = platform::AcLine::Online;
    bool fails = false;
    std::atomic<int> queries{0};
};

}  // namespace testing_support
