// SPDX-License-Identifier: GPL-2.0-or-later
// A captured serial session as a test fixture: what another program wrote to a receiver, one
// write a line ("seconds rate hex bytes...", "#" starts a comment), replayed into the simulated
// receiver at its times and rates, as that program would have left the receiver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "receiver-sim/ReceiverModel.h"

namespace testing_support {

struct SessionWrite {
    uint64_t atMs;
    uint32_t baud;
    std::vector<uint8_t> bytes;
};

// The writes of a fixture file; empty (and a test failure) when it cannot be read or parsed.
std::vector<SessionWrite> ReadCapturedSession(const std::string& path);

// Plays the writes into the model from startMs on, the host reading at each write's rate in
// between; returns what reached the host and ends at the last write + tailMs. The port is
// closed afterwards, as the program that wrote it closed it.
std::string ReplayCapturedSession(sim::ReceiverModel& model, const std::vector<SessionWrite>& writes, uint64_t startMs,
                                  uint64_t tailMs = 500);

}  // namespace testing_support
