// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/CWinApp.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/Text.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/FrontEnd.h"

namespace {

// Each constructor stores itself here, so the last application object constructed is the current
// one.
std::atomic<CWinApp*> theOneApp{nullptr};

std::wstring programFileName() {
    std::error_code error;
    // On failure the title falls back to an empty string.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return L"";
    // "Ferrovane.exe" installed on the device is still "Ferrovane".
    return platform::fromUtf8(path.stem().string());
}

}  // namespace

CWinApp::CWinApp(const std::wstring& appName) : appName_(appName) {
    if (appName_.empty()) appName_ = programFileName();
    theOneApp = this;
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    // Clears the pointer only while it still names this object, so destroying a replaced object
    // leaves the newer one current.
    theOneApp.compare_exchange_strong(self, nullptr);
}

bool CWinApp::StartUp() { return false; }

int CWinApp::Run() {
    // The hook's result does not change the exit status. After the hook, mainWindow is reset, so
    // later end requests only wait and stop requests run at once.
    StartUp();
    mainWindow = nullptr;
    return ExitStatus();
}

int CWinApp::ExitStatus() { return 0; }

CWinApp* CWinApp::current() { return theOneApp.load(); }

void CWinApp::EndRequested() {
    // With no main window, or one that declines, the request is kept for TakeWaitingEndRequest.
    if (mainWindow == nullptr || !mainWindow->TakeEndRequest()) endWaiting_ = true;
}

void CWinApp::StopRequested(const std::function<void()>& stop) {
    // A refusing main window drops the request: stop is not run and nothing is kept.
    if (mainWindow == nullptr || mainWindow->TakeStopRequest()) stop();
}

bool CWinApp::TakeWaitingEndRequest() {
    bool waiting = endWaiting_;
    // Cleared as it is read, so a waiting request is handed out once.
    endWaiting_ = false;
    return waiting;
}

void PostEndRequest(platform::ui::FrontEnd& ui) {
    // Looked up when served: the application object and its main window are the window thread's.
    ui.post([] {
        if (CWinApp* app = CWinApp::current()) app->EndRequested();
    });
}

void PostStopRequest(platform::ui::FrontEnd& ui, std::function<void()> stop) {
    ui.post([stop = std::move(stop)] {
        if (CWinApp* app = CWinApp::current()) {
            app->StopRequested(stop);
        } else {
            stop();
        }
    });
}

int ApplicationMessageBox(const std::wstring& text, uint32_t type) {
    CWinApp* app = CWinApp::current();
    // Without an application object the box has an empty title.
    return MessageBox(nullptr, text, app != nullptr ? app->appName() : std::wstring(), type);
}
