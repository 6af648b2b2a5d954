// The Update command on the dialog: the power check, the files, the worker's thread, the button
// and timer 1; and a whole update with the worker on its own thread while the dialog's timer runs.
#include <gtest/gtest.h>

#include "platform/DeviceNames.h"
#include "receiver-sim/FirmwareImage.h"
#include "receiver-sim/LoaderImage.h"
#include "receiver-sim/SRecordWriter.h"
#include "tests/ui/DialogFixture.h"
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
            const auto image = sim::LoaderImage::make(200);
            files.put(L"\\dlgsp2.bin", std::string(image.begin(), image.end()));
        }
        if (firmware) {
            data = sim::FirmwareImage::make(16 * 200, NewVersion);  // each percentage gets its record
            files.put(L"\\Kelvo300_GPS_Firmware_R10.s", sim::SRecordWriter::file(data));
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

// Another program on the port could write into the loader's records, and gpsd takes the port
// while the update has it closed between two steps: either stops the update as battery power does.
TEST_F(UpdateCommand, AnotherProgramOnThePortOrARunningGpsdStopsItBeforeAnythingOpens) {
    using platform::PortUser;
    const std::wstring head = L"Another program can use the receiver's port COM2, so the update does not start:\n";
    const std::wstring tail = L"\nThen press Update again.";
    struct Case {
        const char* legend;
        std::vector<PortUser> holders;
        std::vector<PortUser> gpsd;
        std::wstring lines;  // between head and tail
    } cases[] = {
        {"a terminal program holds the port", {{4242, L"minicom"}}, {},
         L"minicom (pid 4242) has the port open. Close that program."},
        {"gpsd holds it: named once, with the way to stop it", {{812, L"gpsd"}}, {{812, L"gpsd"}},
         L"gpsd (pid 812) has the port open. Stop it with:\nsudo systemctl stop gpsd.socket gpsd"},
        {"gpsd runs without the port: it can take it during the update", {}, {{812, L"gpsd"}},
         L"gpsd (pid 812) runs and can take the port during the update. Stop it with:\n"
         L"sudo systemctl stop gpsd.socket gpsd"},
        {"ModemManager and a second holder, each on its line", {{700, L"ModemManager"}, {4242, L"cat"}}, {},
         L"ModemManager (pid 700) has the port open. Stop it with:\nsudo systemctl stop ModemManager\n"
         L"cat (pid 4242) has the port open. Close that program."},
    };
    putUpdateFiles();
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ASSERT_TRUE(GpsPort.handle);
        const size_t writesAtStart = ports->writes().size();
        for (const Case& c : cases) {
            portUsers.holders = c.holders;
            portUsers.gpsd = c.gpsd;
            ui.clearLog();
            ui.press(IDC_UPDATE);
            EXPECT_EQ(ui.logOf({"box owned \"Ferrovane\""}).size(), 1u) << c.legend << ": one box, the dialog's";
            EXPECT_EQ(ui.logOf({"box"}).size(), 1u) << c.legend;
            EXPECT_EQ(ui.boxes().back().text, head + c.lines + tail) << c.legend;
            EXPECT_EQ(threads.started(), 0) << c.legend;
            EXPECT_EQ(updateBusy.load(), 0) << c.legend;
            EXPECT_TRUE(ui.control(IDC_UPDATE).enabled) << c.legend;
            EXPECT_EQ(ui.timerPeriod(StatusTimerId), StatusTimerMs) << c.legend;
            EXPECT_FALSE(GpsPort.handle) << c.legend << ": released, as on battery";
            if (threads.started() != 0) {  // went ahead: let that update end before the dialog does
                tickUntil(ui, [&] { return threads.exitCodes().size() == 1; });
                threads.joinAll();
                break;
            }
        }
        EXPECT_EQ(ports->writes().size(), writesAtStart) << "nothing was sent";
        EXPECT_TRUE(files.calls().empty()) << "no update file was opened";
        ui.closeRequest();
    });
    EXPECT_TRUE(ui.ended());
}

TEST_F(UpdateCommand, ThePortIsLookedAtAfterThePowerCheckAndOnlyThen) {
    putUpdateFiles(false, true);  // the worker that starts ends at once
    portUsers.gpsd = {{812, L"gpsd"}};
    power.acLineStatus = platform::AcLine::Offline;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{
                                         "box owned \"Ferrovane\" \"Please plug in AC adatper or other external power source!\""});
        EXPECT_TRUE(portUsers.asked().empty()) << "on battery the power box alone";

        power.acLineStatus = platform::AcLine::Online;
        portUsers.gpsd.clear();
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_TRUE(ui.logOf({"box"}).empty());
        EXPECT_EQ(portUsers.asked(), (std::vector<std::wstring>{L"holdersOf COM2:", L"runningGpsd"}));
        EXPECT_EQ(threads.started(), 1) << "a port of our own: the update begins";
        ASSERT_TRUE(ui.serveUntil([&] { return threads.exitCodes().size() == 1; }, std::chrono::seconds(20)));
        threads.joinAll();
        ui.closeRequest();
    });
    EXPECT_EQ(files.calls(), (std::vector<std::string>{"open dlgsp2.bin", "open Kelvo300_GPS_Firmware_R10.s"}));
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
