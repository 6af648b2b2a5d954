// SPDX-License-Identifier: GPL-2.0-or-later
// The update tool's one dialog: warns, shows the receiver's firmware version, refreshes the
// status line from its timer and refuses to close while an update runs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialog.h"

constexpr uint32_t StatusTimerId = 1;
constexpr uint32_t StatusTimerMs = 2000;
constexpr uint32_t UpdateStatusTimerMs = 500;
constexpr uint32_t StartTimerId = 100;
constexpr uint32_t StartTimerMs = 1;

extern const wchar_t* const StartWarningText;

class CUpdateToolDlg : public CDialog {
public:
    explicit CUpdateToolDlg(CWnd* parent = nullptr);
    ~CUpdateToolDlg() override;

    // Button handlers; window thread.
    void OnUpdate();
    void OnLoaderFile();
    void OnTargetFile();
    void OnFwVersion();
    void OnRepair();

    void OnTimerTick(uint32_t timerId) override;

    // Fields of the data exchange; statusText is program-wide, behind its lock.
    std::wstring loaderPathText;
    std::wstring portChoiceText = L"COM2";
    std::wstring currentVersionText;
    std::wstring newVersionText = L" 2.4.13.03.10";
    CComboBox portChoice;

protected:
    void DoDataExchange(CDataExchange& dx) override;
    bool OnDialogInit() override;
    void OnOkCommand() override;
    void OnCancelCommand() override;
    void OnCloseRequest() override;
    // A signal: refused while an update runs, and carried out by timer 1 once it has ended.
    void OnEndRequest() override;
    // Ctrl-Z: refused while an update runs, with one line on standard error for each update.
    bool OnStopRequest() override;

private:
    // Closes GpsPort and the CSerialLink connection; false while an update runs.
    bool closeConnectionsUnlessBusy();
    // Shows which other program has the receiver's port open, or that gpsd runs; true then,
    // and the update must not begin.
    bool portInUseElsewhere();
    void chooseFile(int pathControlId, const wchar_t* filter);
    // Takes both files whole and checks them: true when one is refused, or a stand-in would go
    // to a receiver other than the simulated one (the box shown, everything released, timer 1 as
    // it was before the press), so the update does not start.
    bool refuseUnsoundFiles();
    // Whether the receiver announced itself as the simulated one in the read that found its
    // version (listening once more when that read could not tell).
    bool simulatedReceiverRecognised();

    int icon_;
    uint32_t idleStatusTimerMs_ = 0;  // timer 1's period outside an update; 0 once stopped
    bool endAfterUpdate_ = false;
    bool versionRead_ = false;  // from the receiver, at start or before an update
    bool stopRefusalSaid_ = false;  // during the update that runs
};
