// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatetool/state/ProgramState.h"

// Set replaces the whole text under the lock, so the dialog's timer, copying it through Exchange,
// never reads a half-written string.
void StatusTextField::Set(const std::wstring& text) {
    std::lock_guard lock(mutex_);
    text_ = text;
}

std::wstring StatusTextField::Get() const {
    std::lock_guard lock(mutex_);
    return text_;
}

// The callback runs with the lock held, so it must not call Set, Get or Exchange on this field:
// relocking a std::mutex from the same thread is undefined.
void StatusTextField::Exchange(const std::function<void(std::wstring&)>& exchange) {
    std::lock_guard lock(mutex_);
    exchange(text_);
}

StatusTextField statusText;
std::atomic<int> statusDirty{0};
std::atomic<int> updateBusy{0};
std::atomic<uint8_t> workerDone{0};
std::atomic<int> updateFailed{0};

std::wstring currentVersion;
std::atomic<SimulatedReceiver> simulatedReceiver{SimulatedReceiver::No};

std::unique_ptr<platform::FileHandle> loaderFile;
std::unique_ptr<platform::FileHandle> firmwareFile;

CDialog* mainDialog = nullptr;
CProgressCtrl* progressBar = nullptr;

// The text goes in before the flag is raised, so a tick that finds statusDirty at 1 and clears it
// already reads the new text.
void SetStatus(const std::wstring& text) {
    statusText.Set(text);
    statusDirty = 1;
}

int UpdateExitStatus() { return updateFailed.load() != 0 ? 1 : 0; }
