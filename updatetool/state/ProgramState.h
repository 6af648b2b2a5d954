// SPDX-License-Identifier: GPL-2.0-or-later
// The update tool's program-wide state: everything the dialog, the repair sequence and the update
// worker share, once for the whole run. The floor under link, transfer and ui: it includes only
// the platform.
//
// Threads: the window thread and the update worker. Each flag is one value written and read
// whole; statusText changes hands under its own lock, and no other lock exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/File.h"

class CDialog;
class CProgressCtrl;

// The text of the dialog's status line (control 1010). The worker replaces it while the
// dialog's timer may be copying it into the control: both go through the one lock here.
class StatusTextField {
public:
    void Set(const std::wstring& text);
    std::wstring Get() const;
    // Runs exchange with the text under the lock (the dialog's data exchange, both directions).
    void Exchange(const std::function<void(std::wstring&)>& exchange);

private:
    mutable std::mutex mutex_;
    std::wstring text_;
};

extern StatusTextField statusText;
extern std::atomic<int> statusDirty;     // 0 or 1: statusText changed and is to be shown
extern std::atomic<int> updateBusy;      // 0 or 1: an update worker runs
extern std::atomic<uint8_t> workerDone;  // non-zero: the user may start again
// 0 or 1: the worker of the last update that started showed a box, each of which tells of a
// failure. Set before updateBusy is cleared; the program's exit status says it (UpdateExitStatus).
extern std::atomic<int> updateFailed;

// The version last read from the receiver. Written on the window thread at start and by the
// worker only while the dialog no longer reads it.
extern std::wstring currentVersion;

// Whether the read that found currentVersion saw the simulated receiver announce itself right
// before the version line: the stand-in update files go to no other receiver. Unsure: the read
// began inside a line, so an announcement just before the version line may have been cut off.
// Written by the version reader (window thread, or the worker during an update).
enum class SimulatedReceiver : int { No, Yes, Unsure };
extern std::atomic<SimulatedReceiver> simulatedReceiver;

extern std::unique_ptr<platform::FileHandle> loaderFile;    // null: no handle
extern std::unique_ptr<platform::FileHandle> firmwareFile;  // null: no handle

// The one main dialog from its initialisation until it is destroyed; null otherwise.
extern CDialog* mainDialog;
// Control 1013 of the main dialog; set by the Update command for the worker.
extern CProgressCtrl* progressBar;

// statusText = text, then statusDirty = 1: the next timer tick shows it.
void SetStatus(const std::wstring& text);

// The update tool's exit status: 1 when the last update that started showed a failure box,
// 0 when it did not or none started.
int UpdateExitStatus();
