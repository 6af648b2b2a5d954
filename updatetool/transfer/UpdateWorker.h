// SPDX-License-Identifier: GPL-2.0-or-later
// The update worker: the whole firmware update in one fixed sequence, on a thread of its own.
#pragma once

#include <cstdint>

// Exit codes of the worker thread; nobody reads them.
constexpr uint32_t WorkerEndedEarly = 0;
constexpr uint32_t WorkerCompleted = 1;

// Thread entry without argument; takes loaderFile, firmwareFile and progressBar as the Update
// command left them.
uint32_t UpdateWorker();
