// SPDX-License-Identifier: GPL-2.0-or-later
// The host's request to end the program (SIGINT, SIGTERM or SIGHUP on the host), delivered as the
// signal thread delivers it: PostEndRequest from another thread. First the dialog layer on a
// small dialog of its own, then the update tool's dialog, idle and in the middle of an update.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/ui/CDialog.h"
#include "platform/ui/CWinApp.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#include "tests/ui/DialogFixture.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/link/SerialLink.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/ui/CUpdateToolApp.h"
#include "updatetool/ui/CUpdateToolDlg.h"
#include "updatetool/ui/Resource.h"

using namespace platform::ui;
using testing_support::DialogFixture;
using testing_support::TestFrontEnd;

namespace {

const std::string OneLine =
    "Ferrovane: an update is running; the program ends by itself when the update has ended\n";

void signalFromAnotherThread(TestFrontEnd& ui) {
    std::thread signal([&] { PostEndRequest(ui); });
    signal.join();
}

// Ctrl-Z as the signal thread hands it on; stops counts the stops carried out.
void stopFromAnotherThread(TestFrontEnd& ui, std::atomic<int>& stops) {
    std::thread signal([&] { PostStopRequest(ui, [&] { ++stops; }); });
    signal.join();
}

const std::string StopRefused = "Ferrovane: an update is running and must not be suspended; it goes on\n";

const DialogTemplate& plainTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = 9;
        d.caption = L"Plain";
        d.rect = {0, 0, 80, 40};
        d.styles = DialogStyle::Visible;
        return d;
    }();
    return t;
}

// A dialog whose initialisation shows a box, as the update tool's warning does.
class BoxAtStart : public CDialog {
public:
    BoxAtStart() : CDialog(plainTemplate()) {}
    bool OnDialogInit() override {
        CDialog::OnDialogInit();
        ::MessageBox(this, L"read this first", L"Start");
        initialised = true;
        return true;
    }
    bool initialised = false;
};

class EndRequest : public ::testing::Test {
protected:
    void SetUp() override { installFrontEnd(&ui); }
    void TearDown() override {
        installFrontEnd(nullptr);
        EXPECT_EQ(ui.callsOffTheWindowThread(), std::vector<std::string>{});
    }
    TestFrontEnd ui;
    CWinApp app;
};

}  // namespace

TEST_F(EndRequest, TheMainDialogTakesItInItsLoopAsTheCloseRequest) {
    BoxAtStart dialog;
    app.mainWindow = &dialog;
    ui.onModal([](TestFrontEnd& ui) {
        signalFromAnotherThread(ui);
        EXPECT_FALSE(ui.ended()) << "taken on the signal's thread, not the window thread's loop";
        EXPECT_EQ(ui.serve(), 1);
        EXPECT_TRUE(ui.ended());
    });
    EXPECT_EQ(dialog.DoModal(), IdCancel);
}

TEST_F(EndRequest, OneThatComesDuringTheInitialisationWaitsForTheLoop) {
    BoxAtStart dialog;
    app.mainWindow = &dialog;
    // The box's own loop serves the request: the dialog must not end under its initialisation.
    ui.onBox([&](const testing_support::ShownBox&) { signalFromAnotherThread(ui); });
    bool looped = false;
    ui.onModal([&](TestFrontEnd& ui) {
        looped = true;
        EXPECT_TRUE(dialog.initialised);
        EXPECT_FALSE(ui.ended());
        ui.serve();
        EXPECT_TRUE(ui.ended()) << "the request was lost";
    });
    EXPECT_EQ(dialog.DoModal(), IdCancel);
    EXPECT_TRUE(looped) << "ended before its loop, its initialisation cut short";
}

TEST_F(EndRequest, OneThatComesBeforeTheDialogExistsIsTakenByItsLoop) {
    signalFromAnotherThread(ui);
    EXPECT_EQ(ui.serve(), 1);  // no main window yet: kept
    BoxAtStart dialog;
    app.mainWindow = &dialog;
    ui.onModal([](TestFrontEnd& ui) {
        ui.serve();
        EXPECT_TRUE(ui.ended());
    });
    EXPECT_EQ(dialog.DoModal(), IdCancel);
}

TEST_F(EndRequest, AStopIsCarriedOutWhereverTheWindowThreadTakesIt) {
    std::atomic<int> stops{0};
    stopFromAnotherThread(ui, stops);
    EXPECT_EQ(stops.load(), 0) << "carried out on the signal's thread, not the window thread";
    EXPECT_EQ(ui.serve(), 1);
    EXPECT_EQ(stops.load(), 1) << "no dialog yet: nothing to refuse it";
    BoxAtStart dialog;
    app.mainWindow = &dialog;
    ui.onBox([&](const testing_support::ShownBox&) {
        stopFromAnotherThread(ui, stops);
        ui.serve();
        EXPECT_EQ(stops.load(), 2) << "in the loop of a box at the dialog's start";
    });
    ui.onModal([&](TestFrontEnd& ui) {
        stopFromAnotherThread(ui, stops);
        ui.serve();
        EXPECT_EQ(stops.load(), 3);
        EXPECT_FALSE(ui.ended()) << "a stopped program goes on when it is continued";
        ui.closeRequest();
    });
    EXPECT_EQ(dialog.DoModal(), IdCancel);
}

TEST_F(EndRequest, OneThatComesAfterTheDialogEndedTouchesNothing) {
    {
        BoxAtStart dialog;
        app.mainWindow = &dialog;
        ui.onModal([](TestFrontEnd& ui) { ui.okCommand(); });
        EXPECT_EQ(dialog.DoModal(), IdOk);
        app.mainWindow = nullptr;
    }
    ui.clearLog();
    signalFromAnotherThread(ui);
    EXPECT_EQ(ui.serve(), 1);
    EXPECT_EQ(ui.log(), std::vector<std::string>{"post task"});
}

namespace {

// The update tool as its start-up runs it, with the receiver link on virtual time.
class UpdateToolEndRequest : public DialogFixture {
protected:
    void putUpdateFiles() {
        const auto image = updatefiles::LoaderImage::make(200);
        files.put(L"\\dlgsp2.bin", std::string(image.begin(), image.end()));
        data = updatefiles::FirmwareImage::make(16 * 200, "2.4.13.03.10");
        files.put(L"\\Kelvo300_GPS_Firmware_R10.s", updatefiles::SRecordWriter::file(data));
    }
    void run(std::function<void(TestFrontEnd&)> driver) {
        ui.onModal(std::move(driver));
        testing::internal::CaptureStderr();
        status = app.Run();
        said = testing::internal::GetCapturedStderr();
    }
    // Ticks timer 1 as the front end would while the worker runs, until done().
    static bool tickUntil(TestFrontEnd& ui, const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            ui.serveUntil(done, std::chrono::milliseconds(1));
            if (!done() && ui.timerRunning(StatusTimerId)) ui.fireTimer(StatusTimerId);
        }
        return done();
    }
    // The records' progress has reached percent: the bar went to 100 with the loader, back to 0.
    static bool recordsAt(TestFrontEnd& ui, int percent) {
        const auto progress = ui.logOf({"progress 1013 "});
        auto at = std::find(progress.begin(), progress.end(), "progress 1013 100");
        if (at != progress.end()) at = std::find(at, progress.end(), "progress 1013 0");
        return at != progress.end() &&
               std::find(at, progress.end(), "progress 1013 " + std::to_string(percent)) != progress.end();
    }

    CUpdateToolApp app;
    std::vector<uint8_t> data;
    std::string said;
    int status = -1;  // the program's exit status
};

}  // namespace

TEST_F(UpdateToolEndRequest, OutsideAnUpdateItClosesThePortsAndTheDialogAsTheCloseBoxDoes) {
    run([](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ASSERT_TRUE(GpsPort.handle) << "the idle dialog holds the port after its first read";
        signalFromAnotherThread(ui);
        ui.serve();
        EXPECT_TRUE(ui.ended());
    });
    EXPECT_EQ(ui.result(), IdCancel);
    EXPECT_FALSE(GpsPort.handle);
    EXPECT_FALSE(serialLink.IsOpen());
    EXPECT_EQ(said, "");
}

TEST_F(UpdateToolEndRequest, InTheMiddleOfTheRecordsItIsRefusedWithOneLineAndTheProgramEndsAfterTheUpdate) {
    putUpdateFiles();
    run([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.press(IDC_UPDATE);
        ASSERT_TRUE(tickUntil(ui, [&] { return recordsAt(ui, 50); }));
        signalFromAnotherThread(ui);
        signalFromAnotherThread(ui);  // a second one changes nothing and says nothing more
        ui.serve();
        EXPECT_FALSE(ui.ended()) << "the receiver would be left in its loader";
        ASSERT_TRUE(tickUntil(ui, [&] { return ui.ended(); }));
    });
    threads.joinAll();
    EXPECT_EQ(threads.exitCodes(), std::vector<uint32_t>{1}) << "the sequence ran to its end";
    EXPECT_EQ(ports->receiver().flashImage(), data);
    EXPECT_EQ(ui.result(), IdCancel);
    EXPECT_EQ(said, OneLine);
    EXPECT_EQ(status, 0) << "the update showed no failure box";
    // The last text is on the screen before the dialog goes.
    const auto ending = ui.logOf({"text 1010 \"Finished!\"", "end"});
    EXPECT_EQ(ending, (std::vector<std::string>{"text 1010 \"Finished!\"", "end 2"}));
    EXPECT_FALSE(GpsPort.handle);
    EXPECT_FALSE(serialLink.IsOpen());
}

// The worker's last steps, one flag at a time as another thread may leave them between two ticks.
TEST_F(UpdateToolEndRequest, TheEndWaitsForTheWorkersLastFlagAndShowsItsLastText) {
    run([](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        updateBusy = 1;  // as the Update command leaves it for its worker
        signalFromAnotherThread(ui);
        ui.serve();
        EXPECT_FALSE(ui.ended());

        // An early exit: workerDone is set, updateBusy not yet cleared.
        workerDone = 1;
        ui.fireTimer(StatusTimerId);
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        EXPECT_FALSE(ui.ended());
        EXPECT_TRUE(ui.timerRunning(StatusTimerId)) << "no tick would come to end the program";

        SetStatus(L"serial not opened.");
        updateBusy = 0;
        ASSERT_TRUE(ui.fireTimer(StatusTimerId));
        EXPECT_TRUE(ui.ended());
    });
    EXPECT_EQ(ui.logOf({"text 1010", "end"}),
              (std::vector<std::string>{"text 1010 \"Ready\"", "text 1010 \"serial not opened.\"", "end 2"}));
    EXPECT_EQ(said, OneLine);
}

// A refused record: four failure boxes. The program that ends by itself after it says so.
TEST_F(UpdateToolEndRequest, AnUpdateThatShowedAFailureBoxEndsTheProgramWithStatus1) {
    sim::Options refusing;
    refusing.faults.refuseRecord = 20;
    useReceiverWith(refusing);
    putUpdateFiles();
    run([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.press(IDC_UPDATE);
        ASSERT_TRUE(tickUntil(ui, [&] { return recordsAt(ui, 5); }));
        signalFromAnotherThread(ui);
        ui.serve();
        ASSERT_TRUE(tickUntil(ui, [&] { return ui.ended(); }));
    });
    threads.joinAll();
    EXPECT_EQ(ui.logOf({"box unowned"}).size(), 4u) << "refused, failed, no NMEA, no version";
    EXPECT_EQ(ui.logOf({"text 1010 \"Finished!\"", "end"}), (std::vector<std::string>{"text 1010 \"Finished!\"", "end 2"}));
    EXPECT_EQ(status, 1);
}

// Ctrl-Z at a terminal: the program stops, unless it is in the middle of an update, where a
// receiver would wait in its loader while the acknowledgement's time limit runs out.
TEST_F(UpdateToolEndRequest, CtrlZStopsTheIdleProgramAndIsRefusedWithOneLineDuringAnUpdate) {
    putUpdateFiles();
    std::atomic<int> stops{0};
    run([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        stopFromAnotherThread(ui, stops);
        ui.serve();
        EXPECT_EQ(stops.load(), 1) << "idle: stopped as ever";

        ui.press(IDC_UPDATE);
        ASSERT_TRUE(tickUntil(ui, [&] { return recordsAt(ui, 50); }));
        stopFromAnotherThread(ui, stops);
        stopFromAnotherThread(ui, stops);  // a second one says nothing more
        ui.serve();
        EXPECT_EQ(stops.load(), 1) << "stopped in the middle of the records";
        ASSERT_TRUE(tickUntil(ui, [&] { return ui.text(IDC_STATUS) == L"Finished!"; }));
        ASSERT_TRUE(tickUntil(ui, [&] { return updateBusy.load() == 0; }));

        stopFromAnotherThread(ui, stops);
        ui.serve();
        EXPECT_EQ(stops.load(), 2) << "the update has ended: stopped as ever";
        EXPECT_FALSE(ui.ended());
        ui.okCommand();
    });
    threads.joinAll();
    EXPECT_EQ(ports->receiver().flashImage(), data) << "the update went on to its end";
    EXPECT_EQ(said, StopRefused);
    EXPECT_EQ(status, 0);
}
