// SPDX-License-Identifier: GPL-2.0-or-later
// The Update command on the dialog: the power check, the files and their check, the worker's
// thread, the button and timer 1; and a whole update with the worker on its own thread while the
// dialog's timer runs.
#include <gtest/gtest.h>

#include <optional>

#include "platform/Text.h"
#include "tests/ui/DialogFixture.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/ui/CUpdateToolApp.h"
#include "updatetool/ui/CUpdateToolDlg.h"
#include "updatetool/ui/Resource.h"

using testing_support::DialogFixture;
using testing_support::MemoryFileFaults;
using testing_support::TestFrontEnd;

namespace {

const std::string NewVersion = "2.4.13.03.10";

class UpdateCommand : public DialogFixture {
protected:
    // Puts a 200-block loader and 200 firmware records in the file store. Passing false leaves
    // that file absent, and with no loader the worker ends at once without sending anything.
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
        // At most 20000 rounds of at most 1 ms of serving each, so a stuck worker ends the wait
        // instead of hanging. The final done() tells the caller whether the condition was reached.
        for (int i = 0; i < 20000 && !done(); ++i) {
            ui.serveUntil(done, std::chrono::milliseconds(1));
            if (ui.timerRunning(StatusTimerId)) ui.fireTimer(StatusTimerId);
        }
        return done();
    }
    // Filled by putUpdateFiles. After a full update it must equal the receiver's flash image byte
    // for byte.
    std::vector<uint8_t> data;
};

}  // namespace

TEST_F(UpdateCommand, OnBatteryItSaysSoAndStartsNothing) {
    putUpdateFiles();
    power.acLineStatus = platform::AcLine::Offline;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        // The start read leaves the port open, so the next expectations show the press releasing
        // it even though the power check refuses.
        ASSERT_TRUE(GpsPort.handle);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{
                                         "box owned \"Ferrovane\" \"Please plug in AC adatper or other external power source!\""});
        EXPECT_EQ(threads.started(), 0);
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        // The refusal keeps timer 1 at its idle period; a press that starts the worker sets
        // UpdateStatusTimerMs instead.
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
        // Exactly one query, and a failed query refuses silently: no box, no thread, button still
        // enabled.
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
    // Each expected box is head, then one line per program from the case, then tail.
    const std::wstring head = L"Another program can use the receiver's port COM2, so the update does not start:\n";
    const std::wstring tail = L"\nThen press Update again.";
    // holders is what the port-users probe reports for COM2 and gpsd is what it reports as a
    // running gpsd. One process found by both is named once.
    struct Case {
        const char* legend;
        std::vector<PortUser> holders;
        std::vector<PortUser> gpsd;
        std::wstring lines;  // between head and tail
    } cases[] = {
        {"a terminal program holds the port", {{4242, L"minicom"}}, {},
         L"\"minicom\" (pid 4242) has the port open. Close that program."},
        {"gpsd holds it: named once, with the way to stop it", {{812, L"gpsd"}}, {{812, L"gpsd"}},
         L"\"gpsd\" (pid 812) has the port open. Stop it with:\nsudo systemctl stop gpsd.socket gpsd"},
        {"gpsd runs without the port: it can take it during the update", {}, {{812, L"gpsd"}},
         L"\"gpsd\" (pid 812) runs and can take the port during the update. Stop it with:\n"
         L"sudo systemctl stop gpsd.socket gpsd"},
        {"ModemManager and a second holder, each on its line", {{700, L"ModemManager"}, {4242, L"cat"}}, {},
         L"\"ModemManager\" (pid 700) has the port open. Stop it with:\nsudo systemctl stop ModemManager\n"
         L"\"cat\" (pid 4242) has the port open. Close that program."},
        {"a name of escape codes and a line end, shown as escapes on one line", {{4243, L"x\x1b]0;pwn\x07\ny"}}, {},
         L"\"x\\x1B]0;pwn\\x07\\ny\" (pid 4243) has the port open. Close that program."},
    };
    putUpdateFiles();
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ASSERT_TRUE(GpsPort.handle);
        const size_t writesAtStart = ports->writes().size();
        // All cases run in one dialog. Each refusal releases the port, so the next press goes
        // through the power and port checks again.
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
            // Only reached if a case wrongly started the worker: it waits for that update to
            // finish and skips the rest, so the dialog is not closed under a running thread.
            if (threads.started() != 0) {  // went ahead: let that update end before the dialog does
                tickUntil(ui, [&] { return threads.exitCodes().size() == 1; });
                threads.joinAll();
                break;
            }
        }
        EXPECT_EQ(ports->writes().size(), writesAtStart) << "nothing was sent";
        // The port check comes before the update files are opened, so refused presses leave the
        // file store's call log empty.
        EXPECT_TRUE(files.calls().empty()) << "no update file was opened";
        ui.closeRequest();
    });
    EXPECT_TRUE(ui.ended());
}

TEST_F(UpdateCommand, ThePortIsLookedAtAfterThePowerCheckAndOnlyThen) {
    // Without a loader the worker that starts ends at once, so this test needs no full transfer.
    putUpdateFiles(false, true);  // the worker that starts ends at once
    portUsers.gpsd = {{812, L"gpsd"}};
    power.acLineStatus = platform::AcLine::Offline;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{
                                         "box owned \"Ferrovane\" \"Please plug in AC adatper or other external power source!\""});
        // With the power refusal first, the port-users probe is never asked while on battery.
        EXPECT_TRUE(portUsers.asked().empty()) << "on battery the power box alone";

        power.acLineStatus = platform::AcLine::Online;
        portUsers.gpsd.clear();
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_TRUE(ui.logOf({"box"}).empty());
        // After the power check passes, holders of COM2 are asked first, then whether gpsd runs.
        // Neither finds anything, so the worker starts.
        EXPECT_EQ(portUsers.asked(), (std::vector<std::wstring>{L"holdersOf COM2:", L"runningGpsd"}));
        EXPECT_EQ(threads.started(), 1) << "a port of our own: the update begins";
        ASSERT_TRUE(ui.serveUntil([&] { return threads.exitCodes().size() == 1; }, std::chrono::seconds(20)));
        threads.joinAll();
        ui.closeRequest();
    });
    // Only the second press opened the files, and it opened the loader before the firmware.
    EXPECT_EQ(files.calls(), (std::vector<std::string>{"open dlgsp2.bin", "open Kelvo300_GPS_Firmware_R10.s"}));
}

// A receiver whose version was not read at start (here: the port was held then, and gpsd left
// the receiver in SiRF binary at 4800 meanwhile) is reached by the Update press after the power
// and port checks, before the files are opened; once read, a press does not listen again.
TEST_F(UpdateCommand, AReceiverNotReadAtStartIsReachedAfterTheChecksAndBeforeTheFiles) {
    putUpdateFiles(false, true);  // the worker that starts ends at once, sending nothing
    // With the port held by someone else, the start read cannot open it, so no version is read at
    // start.
    ports->holdExternally(true);
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        EXPECT_EQ(ui.boxes().back().text, L"COM2 can't be opened.");
        ports->holdExternally(false);
        // hostWrite feeds this sentence to the simulated receiver as if the host had sent it at
        // 4800 baud; the ASSERT confirms it leaves the receiver in SirfBinary.
        const std::string toBinary = "$PSRF100,0,4800,8,1,0*0F\r\n";
        ports->receiver().hostWrite(reinterpret_cast<const uint8_t*>(toBinary.data()), toBinary.size(), 4800,
                                    clock.nowMs());
        ASSERT_EQ(ports->receiver().mode(), sim::Mode::SirfBinary);

        // Two refused presses, on battery and then with gpsd running, must neither send anything
        // nor listen, so the receiver stays in SiRF binary.
        power.acLineStatus = platform::AcLine::Offline;
        ui.press(IDC_UPDATE);
        portUsers.gpsd = {{812, L"gpsd"}};
        power.acLineStatus = platform::AcLine::Online;
        ui.press(IDC_UPDATE);
        EXPECT_TRUE(ports->writes().empty()) << "refused presses listen to nothing and send nothing";
        EXPECT_EQ(ports->receiver().mode(), sim::Mode::SirfBinary);

        portUsers.gpsd.clear();
        // Records how many file calls had happened by the first port write. Zero shows that the
        // switch back to NMEA came before either update file was opened.
        std::optional<size_t> filesOpenedAtFirstWrite;
        ports->afterWrite([&] {
            if (!filesOpenedAtFirstWrite) filesOpenedAtFirstWrite = files.calls().size();
        });
        const size_t boxesBefore = ui.boxes().size();
        // The notice about the SiRF binary receiver goes to stderr, captured here to check its
        // exact text.
        testing::internal::CaptureStderr();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Ferrovane: the receiver spoke SiRF binary at 4800 baud, as gpsd leaves it; switched it back to NMEA at 4800 baud\n");
        // One 32-byte frame at 4800 baud is the only write, and then the version is read in NMEA.
        ASSERT_EQ(ports->writes().size(), 1u);
        EXPECT_EQ(ports->writes()[0].baud, 4800u);
        EXPECT_EQ(ports->writes()[0].bytes.size(), 32u) << "SwitchToNmeaFrame";
        EXPECT_EQ(filesOpenedAtFirstWrite, 0u) << "before the files are opened";
        EXPECT_EQ(ports->receiver().mode(), sim::Mode::Nmea);
        EXPECT_EQ(currentVersion, L"2.3.2.01.07");
        // Reaching the receiver this way shows no box.
        EXPECT_EQ(ui.boxes().size(), boxesBefore);
        EXPECT_EQ(threads.started(), 1);
        ASSERT_TRUE(ui.serveUntil([&] { return threads.exitCodes().size() == 1; }, std::chrono::seconds(20)));
        threads.joinAll();
        ui.fireTimer(StatusTimerId);

        // Calls from here on belong to the second press. None of them may set the port to a baud
        // other than 4800, which shows the version is not read again once it is known.
        const auto callsBefore = ports->calls().size();
        ui.press(IDC_UPDATE);
        ASSERT_TRUE(ui.serveUntil([&] { return threads.exitCodes().size() == 2; }, std::chrono::seconds(20)));
        threads.joinAll();
        const auto calls = ports->calls();
        for (size_t i = callsBefore; i < calls.size(); ++i)
            EXPECT_FALSE(calls[i].what == "settings" && calls[i].value != 4800) << "listened again at " << calls[i].value;
        // The worker without a loader sends nothing, so the switch frame is still the only write.
        EXPECT_EQ(ports->writes().size(), 1u);
        ui.closeRequest();
    });
}

TEST_F(UpdateCommand, AThreadThatCannotStartLeavesUpdateDisabledForGood) {
    putUpdateFiles();
    // The thread starter refuses, so Update shows "Create thread failed!" after the files were
    // opened and timer 1 was sped up.
    threads.refuse = true;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{"box owned \"Update\" \"Create thread failed!\""});
        EXPECT_EQ(updateBusy.load(), 0);
        EXPECT_EQ(workerDone.load(), 0);
        // The failed start leaves both file handles open; they close only on the next release.
        EXPECT_TRUE(loaderFile && firmwareFile) << "the files stay open until the next release";
        EXPECT_FALSE(ui.control(IDC_UPDATE).enabled);
        // The timer was switched to UpdateStatusTimerMs before the start failed. With workerDone
        // still 0, five ticks never give the button back.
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
        // The early exit changes no text, so only this tick notices that the worker is done, gives
        // Update back and stops timer 1.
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
        // The button is disabled, so this press starts no second thread.
        ui.press(IDC_UPDATE);
        EXPECT_EQ(threads.started(), 1) << "a second press finds the button disabled";
        // Refused while the worker runs.
        ui.okCommand();
        ui.cancelCommand();
        ui.closeRequest();
        // OK, Cancel and close are all ignored while the worker runs, so the dialog is still open.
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
    // at is the index in order of the last status matched. The search starts there, so a repeated
    // status passes, and any status earlier in the list fails as out of order.
    size_t at = 0;
    std::string last;
    for (const std::string& line : ui.logOf({"text 1010"})) {
        // Removes the 11-character prefix `text 1010 "` and the closing quote. For example, `text
        // 1010 "Ready"` has 17 characters, and substr(11, 5) gives Ready.
        last = line.substr(11, line.size() - 12);  // text 1010 "..."
        // Percentage texts are skipped; only the named steps are checked for order.
        if (last.ends_with("%")) continue;
        const auto found = std::find(order.begin() + static_cast<long>(at), order.end(), last);
        ASSERT_NE(found, order.end()) << last << " out of order";
        at = static_cast<size_t>(found - order.begin());
    }
    EXPECT_EQ(last, "Finished!");
}

namespace {

// Every refusal box of the file check ends with this sentence.
const std::wstring NothingSent = L" The update was not started: nothing was sent to the GPS receiver.";
const std::wstring Firmware = L"Kelvo300_GPS_Firmware_R10.s";

// The generated firmware of UpdateCommand (S0, 200 S3, S7) with line `number` (1-based) replaced.
std::string firmwareWith(size_t number, const std::string& line) {
    auto lines = updatefiles::SRecordWriter::records(updatefiles::FirmwareImage::make(16 * 200, NewVersion));
    lines[number - 1] = line;
    std::string text;
    for (const std::string& record : lines) text += record;
    return text;
}

// The same with lines a and b (1-based) swapped.
std::string swapped(size_t a, size_t b) {
    auto lines = updatefiles::SRecordWriter::records(updatefiles::FirmwareImage::make(16 * 200, NewVersion));
    std::swap(lines[a - 1], lines[b - 1]);
    std::string text;
    for (const std::string& record : lines) text += record;
    return text;
}

// An S3 record of 16 bytes at address.
std::string s3At(uint32_t address) {
    const std::vector<uint8_t> data(16, 0x41);
    return updatefiles::SRecordWriter::record('3', address, data.data(), data.size());
}

// Builds the log line the fixture records for a box owned by the dialog, titled Ferrovane, with
// text converted to UTF-8.
std::string boxLine(const std::wstring& text) { return "box owned \"Ferrovane\" \"" + platform::toUtf8(text) + "\""; }

}  // namespace

TEST_F(UpdateCommand, AFileThatWouldStopTheTransferIsRefusedBeforeAnythingIsSent) {
    putUpdateFiles();
    const std::string loader = *files.content(L"dlgsp2.bin");
    const std::string sound = *files.content(L"Kelvo300_GPS_Firmware_R10.s");
    std::string lfOnly = sound;
    std::erase(lfOnly, '\r');
    // 5000 records of 16 bytes, so the file is larger than 64 KiB and readFailsFrom = 1 fails
    // after the first 64 KiB.
    const std::string big =
        updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::make(16 * 5000, NewVersion));  // 240 KB
    // Each row sets both files and their read faults, and gives the single box expected. When both
    // files are faulty, only the loader's box shows. A missing loader is left for the worker to
    // handle, so the firmware's fault is reported.
    const struct {
        const char* legend;
        std::optional<std::string> loader;  // nullopt: no such file
        std::string firmware;
        MemoryFileFaults loaderFaults{}, firmwareFaults{};
        // The 1.5 MiB row is 1572864 bytes, over the 1048576 allowed; the 0x01000000 row overruns
        // by 0x10 bytes.
        std::wstring box;
    } cases[] = {
        {"an empty loader", "", sound, {}, {}, L"dlgsp2.bin is empty." + NothingSent},
        {"a loader whose size cannot be read", loader, sound, {.sizeFails = true}, {},
         L"dlgsp2.bin cannot be read." + NothingSent},
        {"both files faulty: one box, the loader's", "", firmwareWith(202, ""), {}, {},
         L"dlgsp2.bin is empty." + NothingSent},
        {"no end record", loader, firmwareWith(202, ""), {}, {},
         Firmware + L", line 202: the file ends without an end record (S7 or S9)." + NothingSent},
        {"a missing loader is the worker's; the faulty firmware beside it is refused", std::nullopt,
         firmwareWith(202, ""), {}, {},
         Firmware + L", line 202: the file ends without an end record (S7 or S9)." + NothingSent},
        {"cut in the middle of the end record", loader, sound.substr(0, sound.size() - 5), {}, {},
         Firmware + L", line 202: the file ends in the middle of this record." + NothingSent},
        {"count field 94", loader, firmwareWith(11, "S394" + std::string(44, '0') + "\r\n"),
         {}, {}, Firmware + L", line 11: the record length 94 is above 93, the longest record the update can send." +
                     NothingSent},
        {"count field with G", loader, firmwareWith(4, "S31G0000003000000000000000000000000000000000BA\r\n"), {}, {},
         Firmware + L", line 4: the record length (columns 3 and 4) holds 'G', which is not a hexadecimal digit." +
             NothingSent},
        {"line ends of LF alone", loader, lfOnly, {}, {},
         Firmware + L", line 1: the line does not end in CR LF." + NothingSent},
        {"an empty line", loader, firmwareWith(5, "\r\n"), {}, {},
         Firmware + L", line 5: the line is empty." + NothingSent},
        {"count field one above the line", loader, firmwareWith(7, "S1060000414277\r\n"), {}, {},
         Firmware + L", line 7: the line is not as long as its record length (columns 3 and 4) says." + NothingSent},
        {"a G among the data", loader, firmwareWith(3, "S1050000414G77\r\n"), {}, {},
         Firmware + L", line 3: column 12 holds 'G', which is not a hexadecimal digit." + NothingSent},
        {"an escape byte", loader, firmwareWith(3, "S10500\x1B" "0414277\r\n"), {}, {},
         Firmware + L", line 3: column 7 holds the byte 0x1B, which is not a hexadecimal digit." + NothingSent},
        {"count 0", loader, firmwareWith(2, "S100\r\n"), {}, {},
         Firmware + L", line 2: the record is too short to hold its address and checksum." + NothingSent},
        {"a wrong checksum", loader, firmwareWith(150, "S1050000414278\r\n"), {}, {},
         Firmware + L", line 150: the checksum 78 does not match the record (it should be 77)." + NothingSent},
        {"a firmware file that cannot be read", loader, sound, {}, {.readFails = true},
         Firmware + L" cannot be read." + NothingSent},
        {"a firmware file that fails after its first 64 KiB", loader, big, {}, {.readFailsFrom = 1},
         Firmware + L" cannot be read." + NothingSent},
        // Each of these passed the check before, and the simulated loader refused it halfway.
        {"two records swapped: the loader refuses record 101", loader, swapped(100, 101), {}, {},
         Firmware + L", line 101: the address 00000620 is below the end of the data before it (00000640): the "
                    L"receiver's loader takes data in ascending order only." + NothingSent},
        {"records at 0x01000000, past the 16 MiB flash", loader, firmwareWith(150, s3At(0x01000000)), {}, {},
         Firmware + L", line 150: the data reach up to 01000010, beyond the end of the receiver's flash (01000000)." +
             NothingSent},
        {"a 1.5 MiB loader", std::string(1'572'864, 'L'), sound, {}, {},
         L"dlgsp2.bin holds 1572864 bytes, more than the 1048576 bytes the receiver's boot mode takes." + NothingSent},
        {"a character where CR belongs, then LF alone", loader, firmwareWith(3, "S1050000414277X\n"), {}, {},
         Firmware + L", line 3: the line does not end in CR LF." + NothingSent},
    };
    bool filesHeldAtTheBox = false;  // the user may replace a file while the box is up
    // Notes whether either file handle is still open while any box is up, because the user may
    // replace a file then.
    ui.onBox([&](const testing_support::ShownBox&) { filesHeldAtTheBox |= loaderFile || firmwareFile; });
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.legend);
            // The loader is removed before each row, so a nullopt loader really is absent; the
            // firmware is replaced every time.
            files.remove(L"dlgsp2.bin");
            if (c.loader) files.put(L"dlgsp2.bin", *c.loader, c.loaderFaults);
            files.put(L"Kelvo300_GPS_Firmware_R10.s", c.firmware, c.firmwareFaults);
            ui.clearLog();
            ui.press(IDC_UPDATE);
            // Exactly one box per row, and every refused row also leaves the status, timer,
            // button, files and port as the power refusal does.
            EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{boxLine(c.box)});
            EXPECT_EQ(threads.started(), 0);
            EXPECT_EQ(updateBusy.load(), 0);
            EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
            EXPECT_EQ(ui.timerPeriod(StatusTimerId), StatusTimerMs) << "as the power refusal leaves it";
            EXPECT_FALSE(loaderFile || firmwareFile) << "released";
            EXPECT_FALSE(GpsPort.handle);
            EXPECT_EQ(ui.text(IDC_STATUS), L"Ready");
        }
        EXPECT_TRUE(ports->writes().empty()) << "nothing was sent";
        EXPECT_FALSE(filesHeldAtTheBox);

        // Sound files after all those refusals: the update runs as ever, from the files' first bytes.
        files.put(L"dlgsp2.bin", loader);
        files.put(L"Kelvo300_GPS_Firmware_R10.s", sound);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_TRUE(ui.logOf({"box"}).empty());
        ASSERT_TRUE(tickUntil(ui, [&] { return threads.exitCodes().size() == 1; }));
        threads.joinAll();
        // 1 is the worker's exit code after a completed update.
        EXPECT_EQ(threads.exitCodes(), std::vector<uint32_t>{1});
        ui.fireTimer(StatusTimerId);
        EXPECT_EQ(ui.text(IDC_STATUS), L"Finished!");
        EXPECT_TRUE(ui.logOf({"box"}).empty());
        ui.okCommand();
    });
    EXPECT_EQ(ports->receiver().flashImage(), data);
}

TEST_F(UpdateCommand, ARefusalLeavesAStoppedTimerStopped) {
    putUpdateFiles(false, true);
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        // The worker ends at once without a loader; the next tick stops timer 1 and gives Update back.
        ui.press(IDC_UPDATE);
        ASSERT_TRUE(ui.serveUntil([&] { return threads.exitCodes().size() == 1; }, std::chrono::seconds(20)));
        threads.joinAll();
        ui.fireTimer(StatusTimerId);
        // The early-ending worker and one tick leave timer 1 stopped before the refused press.
        ASSERT_FALSE(ui.timerRunning(StatusTimerId));

        files.put(L"dlgsp2.bin", "");
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{boxLine(L"dlgsp2.bin is empty." + NothingSent)});
        // The refusal must not restart a stopped timer. started() stays 1, from the earlier worker
        // only.
        EXPECT_FALSE(ui.timerRunning(StatusTimerId)) << "as the power refusal leaves it";
        EXPECT_EQ(threads.started(), 1);
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        ui.closeRequest();
    });
    EXPECT_TRUE(ports->writes().empty());
}

// The exit status tells how the last update that started went: a box of its worker makes it 1.
// A press that a box refuses before the worker starts starts no update and changes nothing.
TEST_F(UpdateCommand, TheExitStatusSaysHowTheLastUpdateThatStartedWent) {
    // ExitStatus reflects the last update that started. Refused presses leave it as it was,
    // whether that is 0 or 1.
    putUpdateFiles();
    CUpdateToolApp app;
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        // Checks that a refused press shows one box owned by the dialog and leaves the exit status
        // at the value given.
        const auto refusedPress = [&](const char* legend, int status) {
            ui.press(IDC_UPDATE);
            EXPECT_EQ(ui.logOf({"box owned \"Ferrovane\""}).size(), 1u) << legend;
            EXPECT_EQ(app.ExitStatus(), status) << legend;
            ui.clearLog();
        };
        power.acLineStatus = platform::AcLine::Offline;
        refusedPress("on battery, before any update", 0);
        power.acLineStatus = platform::AcLine::Online;

        // Another program takes the port between the press and the worker's open: its box.
        ports->holdExternally(true);
        ui.press(IDC_UPDATE);
        // The worker's early end gives the button back on a tick; waiting for that replaces
        // waiting for an exit code.
        ASSERT_TRUE(tickUntil(ui, [&] { return ui.control(IDC_UPDATE).enabled; }));
        threads.joinAll();
        EXPECT_EQ(ui.logOf({"box unowned"}), std::vector<std::string>{"box unowned \"Message\" \"COM2 can't be opened.\""});
        EXPECT_EQ(app.ExitStatus(), 1) << "an early end with a box";
        ports->holdExternally(false);
        ui.clearLog();

        power.acLineStatus = platform::AcLine::Offline;
        // After the failed update, both refusals keep status 1 rather than resetting it.
        refusedPress("on battery after a failed update", 1);
        power.acLineStatus = platform::AcLine::Online;
        portUsers.holders = {{4242, L"minicom"}};
        refusedPress("the port in use after a failed update", 1);
        portUsers.holders.clear();

        // A full update as the last one started brings the status back to 0.
        ui.press(IDC_UPDATE);
        ASSERT_TRUE(tickUntil(ui, [&] { return threads.exitCodes().size() == 2; }));
        threads.joinAll();
        EXPECT_TRUE(ui.logOf({"box"}).empty());
        EXPECT_EQ(app.ExitStatus(), 0) << "the last update went well";
        ui.okCommand();
    });
    EXPECT_EQ(ports->receiver().flashImage(), data);
}
