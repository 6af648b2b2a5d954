// SPDX-License-Identifier: GPL-2.0-or-later
// Starting a thread that runs a function without an argument.
#pragma once

#include <cstdint>

namespace platform {

using ThreadEntry = uint32_t (*)();

class Threads {
public:
    virtual ~Threads() = default;
    // Starts entry on a new thread and lets it go (detached: nobody waits for it, its exit code
    // is not kept). False when no thread could be started; entry then never runs.
    virtual bool startDetached(ThreadEntry entry) = 0;
};

}  // namespace platform
