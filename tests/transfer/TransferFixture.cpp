// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/transfer/TransferFixture.h"

#include "platform/Text.h"
#include "platform/ui/CProgressCtrl.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"

namespace testing_support {

namespace {

// Gives the transfer tests a progress bar on a dialog without a window and records what the user
// would see. freshCase swaps in a new receiver and hooks the port's writes and the clock. Each
// write stores the status text and bar position, and it and each clock event note the status text
// with its virtual time. The recorded displays are then read back as status texts, bar positions
// and the concatenated bytes written. SetUp must create the bar before freshCase, and TearDown
// must unhook both callbacks before the bar is destroyed.
constexpr int ProgressBarId = 1013;

const platform::ui::DialogTemplate& BarTemplate() {
    // Built once and shared by every test; only the bar's control id and kind matter to the code
    // here.
    static const platform::ui::DialogTemplate t = [] {
        platform::ui::DialogTemplate d;
        d.id = 1;
        d.caption = L"bar";
        d.controls = {{ProgressBarId, platform::ui::ControlKind::ProgressBar, L"Progress1", {1, 70, 164, 11}}};
        return d;
    }();
    return t;
}

}  // namespace

void TransferFixture::SetUp() {
    LinkFixture::SetUp();
    statusText.Set(L"");
    barDialog_ = std::make_unique<CDialog>(BarTemplate());
    // The cast relies on the template's only control being a progress bar with this id.
    progressBar = static_cast<CProgressCtrl*>(barDialog_->GetDlgItem(ProgressBarId));
    // With a range of 0 to 100 and a step of 1, the position counts the steps taken, up to 100.
    progressBar->SetRange(0, 100);
    progressBar->SetPos(0);
    progressBar->SetStep(1);
    // Runs last, because freshCase sets the bar's position and hooks callbacks that read it.
    freshCase(sim::Options{});
}

void TransferFixture::TearDown() {
    expectBoxesOwnedByNoWindow();
    // Both callbacks capture this and read progressBar, so they are removed before the bar and its
    // dialog go away.
    ports->afterWrite(nullptr);
    clock.onTime(nullptr);
    progressBar = nullptr;
    barDialog_.reset();
    LinkFixture::TearDown();
}

sim::Options TransferFixture::receiverIn(sim::Mode mode) {
    sim::Options options;
    // The receiver is configured to start in the given mode, with its binary link at 115200 to
    // match the port.
    options.startState = static_cast<uint32_t>(mode);
    options.startBinaryBaud = 115200;
    return options;
}

void TransferFixture::openGpsPortAt115200() {
    OpenGpsPort(true);
    ChangeGpsPortBaud(115200);
}

void TransferFixture::freshCase(const sim::Options& receiver) {
    useReceiver(receiver);
    ports->afterWrite([this] {
        // A missing bar is recorded as -1 rather than being dereferenced.
        Display now{statusText.Get(), progressBar ? progressBar->GetPos() : -1};
        // A display is added only when the text or the bar differs from the last one, so repeated
        // writes with nothing new leave no entry.
        if (displays_.empty() || !(displays_.back() == now)) displays_.push_back(now);
        noteStatus();
    });
    clock.onTime([this] { noteStatus(); });
    // The previous case's boxes are checked before they are cleared, so no box escapes the
    // ownership check.
    expectBoxesOwnedByNoWindow();
    boxes.clear();
    displays_.clear();
    statusHistory_.clear();
    stepsWhileNotBusy_.clear();
    statusText.Set(L"");
    progressBar->SetPos(0);
}

void TransferFixture::expectBoxesOwnedByNoWindow() const {
    for (const RecordedBox& box : boxes.boxes())
        EXPECT_FALSE(box.owned) << "a window owns the box \"" << platform::toUtf8(box.text) << "\"";
}

void TransferFixture::noteStatus() {
    std::wstring now = statusText.Get();
    // Only texts seen while updateBusy is 0 are kept here, each once in a row.
    if (updateBusy.load() == 0 && (stepsWhileNotBusy_.empty() || stepsWhileNotBusy_.back() != now))
        stepsWhileNotBusy_.push_back(now);
    // A text is timed only when it differs from the last noted text, so the time kept is when it
    // was first seen.
    if (statusHistory_.empty() || statusHistory_.back().text != now) statusHistory_.push_back({std::move(now), clock.nowMs()});
}

std::vector<std::wstring> TransferFixture::statusTexts() const {
    std::vector<std::wstring> texts;
    // displays_ also changes when only the bar moves, so equal neighbouring texts are merged again
    // here.
    for (const Display& d : displays_)
        if (texts.empty() || texts.back() != d.status) texts.push_back(d.status);
    return texts;
}

std::vector<int> TransferFixture::barPositions() const {
    std::vector<int> positions;
    for (const Display& d : displays_)
        if (positions.empty() || positions.back() != d.bar) positions.push_back(d.bar);
    return positions;
}

std::string TransferFixture::wire() const {
    std::string bytes;
    for (const auto& w : ports->writes()) bytes.append(w.bytes.begin(), w.bytes.end());
    return bytes;
}

int TransferFixture::barPosition() const { return progressBar->GetPos(); }

// The version is passed on to the image builder, and the S-record file below is made from the same
// bytes.
std::vector<uint8_t> FirmwareData(size_t size, const std::string& version) {
    return updatefiles::FirmwareImage::make(size, version);
}

std::string FirmwareFile(size_t size, const std::string& version) {
    return updatefiles::SRecordWriter::file(FirmwareData(size, version));
}

}  // namespace testing_support
