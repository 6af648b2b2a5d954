// SPDX-License-Identifier: GPL-2.0-or-later
// The transfer on virtual time: the link fixture's simulated receiver, update files in memory, a
// progress bar on a dialog without a window, and what the user would see at every write.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CDialog.h"
#include "tests/support/LinkFixture.h"

namespace testing_support {

// What the status line and the bar show at one moment.
struct Display {
    std::wstring status;
    int bar = 0;
    bool operator==(const Display&) const = default;
};

class TransferFixture : public LinkFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A receiver already in boot mode at 115200 (the loader upload) or running the loader.
    static sim::Options receiverIn(sim::Mode mode);
    // GpsPort open and raised to 115200, as the worker leaves it before the uploads.
    void openGpsPortAt115200();
    // A fresh start for the next case of a table: a new receiver, no boxes, no displays, the bar
    // at 0. Call before putting the case's files in place (it releases every file).
    void freshCase(const sim::Options& receiver);

    // The displays seen at each write, each change once (status text, bar position).
    const std::vector<Display>& displays() const { return displays_; }
    std::vector<std::wstring> statusTexts() const;
    // Every status text in the order it was set, with the virtual time it was first seen at a
    // write, a clock reading or a sleep (a text replaced before any of them is not seen).
    struct StatusSeen {
        std::wstring text;
        uint64_t atMs;
    };
    const std::vector<StatusSeen>& statusHistory() const { return statusHistory_; }
    // The status texts seen at the writes, clock readings and sleeps made while updateBusy was 0,
    // each once in a row: none for a worker that clears it as its very last step.
    const std::vector<std::wstring>& stepsWhileNotBusy() const { return stepsWhileNotBusy_; }
    std::vector<int> barPositions() const;
    // Every byte written, concatenated.
    std::string wire() const;
    int barPosition() const;

private:
    // The boxes of the serial and transfer layers are owned by no window: checked for every case
    // (before freshCase forgets its boxes, and when the test ends).
    void expectBoxesOwnedByNoWindow() const;

    std::unique_ptr<CDialog> barDialog_;
    std::vector<Display> displays_;
    std::vector<StatusSeen> statusHistory_;
    std::vector<std::wstring> stepsWhileNotBusy_;
    void noteStatus();
};

// The S-record text of a firmware image of size bytes carrying version.
std::string FirmwareFile(size_t size, const std::string& version = "9.8.7.65.43");
std::vector<uint8_t> FirmwareData(size_t size, const std::string& version = "9.8.7.65.43");

}  // namespace testing_support
