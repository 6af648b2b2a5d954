// The Update command on the dialog: the power check, the files, the worker's thread, the button
// and timer 1; and a whole update with the worker on its own thread while the dialog's timer runs.
#include <gtest/gtest.h>

#include "platform/DeviceNames.h"
#include "tests/ui/DialogFixture.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/ui/CUpdateToolDlg.h"
#include "updatetool/ui/Resource.h"

using testing_support::DialogFixture;
using testing_support::TestFrontEnd;

namespace {

const std::string NewVersion = "2.4.13.03.10";

class UpdateCommand : public DialogFixture {
protected:
    void putUpdateFiles(bool loader = true, bool firmware = true) {
        if (loader) {
            const auto image = updatefiles::LoaderImage::make(200);
            files.put(L"\\dlgsp2.bin", std::string(image.begin(), image.end()));
        }
        if (firmware) {
            data = updatefiles::FirmwareImage::make(16 * 200, NewVersion);  // each percentage gets its record
            files.put(L"\\Kelvo300_GPS_Firmware_R10.s", updatefiles::SRecordWriter::file(data));
        }
    }
    // Ticks timer 1 as often as the front end would while the worker runs, until done().
    static bool tickUntil(TestFrontEnd& ui, const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            ui.serveUntil(done, std::chrono::milliseconds(1));
            if (ui.timerRunning(StatusTimerId)) ui.fireTimer(StatusTimerId);
        }
        return done();
    }
    std::vector<uint8_t> data;
};

}  // namespace

TEST_F(UpdateCommand, OnBatteryItSaysSoAndStartsNothing) {
    putUpdateFiles();
    power.acLineStatus = platform::AcLine::Offline;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ASSERT_TRUE(GpsPort.handle);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{
                                         "box owned \"Ferrovane\" \"Please plug in AC adatper or other external power source!\""});
        EXPECT_EQ(threads.started(), 0);
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        EXPECT_EQ(ui.timerPeriod(StatusTimerId), StatusTimerMs);
        EXPECT_FALSE(GpsPort.handle) << "released before the power check";
        EXPECT_FALSE(loaderFile || firmwareFile);
        ui.closeRequest();
    });
    EXPECT_TRUE(ui.ended());
}

TEST_F(UpdateCommand, APowerQueryThatFailsStopsWithoutAWord) {
    putUpdateFiles();
    power.fails = true;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(power.queries.load(), 1);
        EXPECT_TRUE(ui.logOf({"box"}).empty());
        EXPECT_EQ(threads.started(), 0);
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        EXPECT_EQ(ui.timerPeriod(StatusTimerId), StatusTimerMs);
        ui.closeRequest();
    });
}

TEST_F(UpdateCommand, AThreadThatCannotStartLeavesUpdateDisabledForGood) {
    putUpdateFiles();
    threads.refuse = true;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{"box owned \"Update\" \"Create thread failed!\""});
        EXPECT_EQ(updateBusy.load(), 0);
        EXPECT_EQ(workerDone.load(), 0);
        EXPECT_TRUE(loaderFile && firmwareFile) << "the files stay open until the next release";
        EXPECT_FALSE(ui.control(IDC_UPDATE).enabled);
        EXPECT_EQ(ui.timerPeriod(StatusTimerId), UpdateStatusTimerMs);
        for (int i = 0; i < 5; ++i) ui.fireTimer(StatusTimerId);
        EXPECT_FALSE(ui.control(IDC_UPDATE).enabled);
        ui.closeRequest();
    });
    EXPECT_TRUE(ui.ended()) << "OK, Cancel and close still end the program";
}

TEST_F(UpdateCommand, AMissingLoaderGivesTheButtonBackOnTheNextTick) {
    putUpdateFiles(false, true);
    power.acLineStatus = platform::AcLine::Unknown;  // a desktop without power information updates
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.press(IDC_UPDATE);
        EXPECT_EQ(threads.started(), 1);
        EXPECT_FALSE(ui.control(IDC_UPDATE).enabled);
        EXPECT_EQ(ui.timerPeriod(StatusTimerId), UpdateStatusTimerMs);
        // The worker's progress requests are served here, on the window thread.
        ASSERT_TRUE(ui.serveUntil([&] { return threads.exitCodes().size() == 1; }, std::chrono::seconds(20)));
        threads.joinAll();
        EXPECT_EQ(threads.exitCodes(), std::vector<uint32_t>{0});
        EXPECT_EQ(ui.text(IDC_STATUS), L"Ready") << "the early exit changes no text";
        ASSERT_TRUE(ui.fireTimer(StatusTimerId));
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        EXPECT_FALSE(ui.timerRunning(StatusTimerId));
        EXPECT_TRUE(ports->writes().empty()) << "nothing was sent";
        ui.closeRequest();
    });
    EXPECT_EQ(files.calls(), (std::vector<std::string>{"open dlgsp2.bin", "open Kelvo300_GPS_Firmware_R10.s"}));
}

TEST_F(UpdateCommand, AWholeUpdateWithTheWorkerOnItsOwnThread) {
    putUpdateFiles();
    std::vector<std::wstring> shown;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.press(IDC_UPDATE);
        EXPECT_FALSE(ui.control(IDC_UPDATE).enabled);
        ui.press(IDC_UPDATE);
        EXPECT_EQ(threads.started(), 1) << "a second press finds the button disabled";
        // Refused while the worker runs.
        ui.okCommand();
        ui.cancelCommand();
        ui.closeRequest();
        EXPECT_FALSE(ui.ended());
        ASSERT_TRUE(tickUntil(ui, [&] { return threads.exitCodes().size() == 1; }));
        threads.joinAll();
        ui.fireTimer(StatusTimerId);
        EXPECT_EQ(threads.exitCodes(), std::vector<uint32_t>{1});
        EXPECT_EQ(ui.text(IDC_STATUS), L"Finished!");
        EXPECT_EQ(ui.control(IDC_PROGRESS).position, 100);
        EXPECT_FALSE(ui.control(IDC_UPDATE).enabled) << "stays disabled after a completed update";
        EXPECT_TRUE(ui.timerRunning(StatusTimerId));
        EXPECT_EQ(ui.text(IDC_CURRENT_VERSION), L"2.3.2.01.07") << "the current version is not refreshed";
        ui.okCommand();
    });
    EXPECT_TRUE(ui.ended());
    EXPECT_EQ(ports->receiver().flashImage(), data);
    EXPECT_EQ(platform::toUtf8(currentVersion), NewVersion);
    // The status line on timer ticks: a text may be skipped when the next follows before the
    // tick, but none comes out of order and the last one stays.
    const std::vector<std::string> order = {
        "Ready", "Switch to SiRF Binary protocal...", "Sending update command...",
        "Transmitting target loader binary file..", "Waiting...", "Transmitting target S-records file..",
        "Switch to NMEA mode.wait...", "Firmware upgrade finished.", "Reset GPS module...", "Finished!"};
    size_t at = 0;
    std::string last;
    for (const std::string& line : ui.logOf({"text 1010"})) {
        last = line.substr(11, line.size() - 12);  // text 1010 "..."
        if (last.ends_with("%")) continue;
        const auto found = std::find(order.begin() + static_cast<long>(at), order.end(), last);
        ASSERT_NE(found, order.end()) << last << " out of order";
        at = static_cast<size_t>(found - order.begin());
    }
    EXPECT_EQ(last, "Finished!");
}
