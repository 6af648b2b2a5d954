// SPDX-License-Identifier: GPL-2.0-or-later
// The installer's dialog as the user sees it and what it leaves in the root folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "installer/CInstallerDlg.h"
#include "installer/Resource.h"
#include "platform/posix/HostServices.h"
#include "platform/ui/CWinApp.h"
#include "tests/installer/InstallerFixture.h"

using installer_tests::InstallerFixture;
using installer_tests::payloadFiles;
using testing_support::TestFrontEnd;
namespace fs = std::filesystem;

namespace {

using InstallerDialog = InstallerFixture;

// The transcript the OK path must leave, from the press to the dialog's destruction. The controls
// are disabled and the status is shown before any file work. Each payload is created under a
// temporary name and copied to its final name, with a 100 ms pause after each copy. The three
// temporary names are then removed, the update tool is started, and only then is the close posted
// and served, ending with result 2. Other tests copy this list and splice lines into it.
const std::vector<std::string> installSteps = {
    "ui user press 1000",
    "ui enable 1000 0",
    "ui enable 1001 0",
    "ui text 1002 \"Copying files, please wait.\"",
    "ui repaint",
    "create 1.bin",
    "copy 1.bin \\dlgsp2.bin",
    "sleep 100",
    "create 2.exe",
    "copy 2.exe \\Ferrovane.exe",
    "sleep 100",
    "create 3.s",
    "copy 3.s \\Kelvo300_GPS_Firmware_R10.s",
    "sleep 100",
    "remove 1.bin",
    "remove 2.exe",
    "remove 3.s",
    "sleep 100",
    "start \\Ferrovane.exe",
    "ui post close",
    "ui end 2",
    "ui destroy",
};

// The install's clock, which at its first pause has the host ask the program to end, from another
// thread as the signal thread does.
class EndRequestAtFirstPause : public installer_tests::TranscribedClock {
public:
    // Keeps the front end so the request can be posted to it. asked_ makes the request happen
    // once, so the later three pauses run undisturbed.
    EndRequestAtFirstPause(installer_tests::Transcript& transcript, TestFrontEnd& ui)
        : TranscribedClock(transcript), ui_(ui) {}
    // The base call writes the sleep line and advances virtual time first, so the post lands after
    // the first "sleep 100". Joining the thread means the request is posted before the install
    // goes on, which is why "ui post task" sits right after that sleep in the expected transcript.
    void sleepMilliseconds(uint32_t ms) override {
        TranscribedClock::sleepMilliseconds(ms);
        if (asked_) return;
        asked_ = true;
        std::thread signal([this] { PostEndRequest(ui_); });
        signal.join();
    }

private:
    TestFrontEnd& ui_;
    bool asked_ = false;
};

// The same with Ctrl-Z: the stop, when it is carried out, is written to the transcript.
class StopRequestAtFirstPause : public installer_tests::TranscribedClock {
public:
    StopRequestAtFirstPause(installer_tests::Transcript& transcript, TestFrontEnd& ui)
        : TranscribedClock(transcript), transcript_(transcript), ui_(ui) {}
    // Same pattern as above. The callback given to PostStopRequest runs when the stop is actually
    // carried out and writes "stopped", so the transcript shows where in the sequence the stop
    // took effect.
    void sleepMilliseconds(uint32_t ms) override {
        TranscribedClock::sleepMilliseconds(ms);
        if (asked_) return;
        asked_ = true;
        std::thread signal([this] { PostStopRequest(ui_, [this] { transcript_.add("stopped"); }); });
        signal.join();
    }

private:
    installer_tests::Transcript& transcript_;
    TestFrontEnd& ui_;
    bool asked_ = false;
};

// Driver shared by the install tests. press runs the install handler to its end inside the modal
// run. Checking ended() between press and serve proves the dialog does not end from inside the
// handler; serve then delivers what the handler queued, giving the "ui end 2" and "ui destroy"
// lines.
void pressOkAndServe(TestFrontEnd& ui) {
    ui.press(IDC_INSTALL);
    // The handler posted the close request; the loop delivers it after the handler.
    EXPECT_FALSE(ui.ended());
    ui.serve();
}

}  // namespace

// The driver only checks the first state of the controls and asks to close. So the transcript from
// "ui create" shows creation, icons, placement, show and the modal run with nothing in between,
// and the close box ends with result 2.
TEST_F(InstallerDialog, OpensTopmostAt52By32WithAnOuterSizeOf218By170AndTheProgramIcon) {
    runInstaller([](TestFrontEnd& ui) {
        EXPECT_TRUE(ui.windowShown());
        EXPECT_EQ(ui.text(IDC_STATUS), L"");
        EXPECT_TRUE(ui.control(IDC_INSTALL).enabled);
        EXPECT_TRUE(ui.control(IDC_EXIT).enabled);
        ui.closeRequest();
    });
    std::vector<std::string> expected = {
        "ui create 102 shown", "ui icon large 128", "ui icon small 128", "ui place topmost 52 32 218 170",
        "ui show 1",           "ui modal",          "ui user close",     "ui end 2", "ui destroy",
    };
    EXPECT_EQ(transcriptFrom("ui create"), expected);
}

TEST_F(InstallerDialog, OkWritesTheThreePayloadsThenDeletesTheTemporaryFilesThenStartsTheUpdateTool) {
    runInstaller(pressOkAndServe);

    EXPECT_EQ(transcriptFrom("ui user press"), installSteps);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(clock.nowMs(), 400u) << "four waits of 100 ms";
    std::vector<std::string> finals = {"Ferrovane.exe", "Kelvo300_GPS_Firmware_R10.s", "dlgsp2.bin"};
    EXPECT_EQ(rootFiles(), finals) << "the three files and none of the temporary ones";
    // Each start records the root listing at that moment, so matching finals shows the tool was
    // started after all three copies and all removals.
    ASSERT_EQ(processes->starts.size(), 1u);
    EXPECT_EQ(processes->starts[0].rootFiles, finals) << "the update tool starts once everything is in place";
    for (const auto& payload : payloadFiles) {
        SCOPED_TRACE(payload.finalName);
        std::string expected = readFile(payload.hostPath);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(readFile(inRoot(payload.finalName)) == expected) << "not byte for byte the payload";
    }
    // Backs the byte-for-byte check: the firmware payload holds CRLF line ends, so an installed
    // copy equal to it has kept them.
    EXPECT_NE(readFile(inRoot("Kelvo300_GPS_Firmware_R10.s")).find("\r\n"), std::string::npos);
    // After the install, the update tool must be executable by its owner and the loader image must
    // not be.
    EXPECT_TRUE((fs::status(inRoot("Ferrovane.exe")).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_TRUE((fs::status(inRoot("dlgsp2.bin")).permissions() & fs::perms::owner_exec) == fs::perms::none);
}

TEST_F(InstallerDialog, ASignalDuringTheInstallWaitsUntilTheInstallHasEnded) {
    EndRequestAtFirstPause pausing(transcript, ui);
    // Replaces only the clock. Files and processes stay the fixture's own, so the transcript and
    // the root checks still work.
    platform::installHostServices({.clock = &pausing, .files = &files, .processes = processes.get()});

    runInstaller(pressOkAndServe);

    std::vector<std::string> expected = installSteps;
    // std::find returns the first "sleep 100", the one after the loader copy; + 1 inserts the
    // posted request right after it. Everything else is unchanged, so the end is served only at
    // the usual "ui end 2".
    expected.insert(std::find(expected.begin(), expected.end(), "sleep 100") + 1, "ui post task");
    EXPECT_EQ(transcriptFrom("ui user press"), expected) << "the request was served before the install ended";
    EXPECT_EQ(rootFiles(), (std::vector<std::string>{"Ferrovane.exe", "Kelvo300_GPS_Firmware_R10.s", "dlgsp2.bin"}));
    EXPECT_EQ(processes->starts.size(), 1u);
    EXPECT_EQ(ui.result(), 2);
}

// The stop is requested at the first pause, but it must show up only between "ui post close" and
// "ui end 2", after the start.
TEST_F(InstallerDialog, CtrlZDuringTheInstallStopsTheProgramOnlyAfterTheInstall) {
    StopRequestAtFirstPause pausing(transcript, ui);
    platform::installHostServices({.clock = &pausing, .files = &files, .processes = processes.get()});

    runInstaller(pressOkAndServe);

    std::vector<std::string> expected = installSteps;
    expected.insert(std::find(expected.begin(), expected.end(), "sleep 100") + 1, "ui post task");
    // Inserted before "ui end 2", so the stop is carried out after the update tool has started and
    // the close has been posted.
    expected.insert(std::find(expected.begin(), expected.end(), "ui end 2"), "stopped");
    EXPECT_EQ(transcriptFrom("ui user press"), expected) << "stopped before the install ended";
    EXPECT_EQ(processes->starts.size(), 1u);
    EXPECT_EQ(ui.result(), 2);
}

// Final names hold old content, and each temporary name holds a file larger than its payload. The
// final files must then equal the payloads exactly, with only three files left, so stale temporary
// files were neither appended to nor kept.
TEST_F(InstallerDialog, ReplacesFinalFilesAndRewritesStaleTemporaryFilesFromAnEarlierRun) {
    for (const auto& payload : payloadFiles) writeFile(inRoot(payload.finalName), "old content");
    // Longer than the payloads: a temporary file that were not truncated would keep a tail.
    writeFile(inRoot("1.bin"), std::string(20000, 'x'));
    // One hundred bytes over the update tool payload, so any leftover tail would show.
    writeFile(inRoot("2.exe"), std::string(fs::file_size(payloadFiles[1].hostPath) + 100, 'x'));
    writeFile(inRoot("3.s"), std::string(1'000'000, 'x'));

    runInstaller(pressOkAndServe);

    for (const auto& payload : payloadFiles) {
        SCOPED_TRACE(payload.finalName);
        EXPECT_TRUE(readFile(inRoot(payload.finalName)) == readFile(payload.hostPath));
    }
    EXPECT_EQ(rootFiles().size(), 3u);
}

// Each row: how the user leaves the dialog without installing, and the result it ends with.
struct LeaveCase {
    const char* legend;
    void (*act)(TestFrontEnd&);
    int result;
};

TEST_F(InstallerDialog, ExitTheCaptionsOkAndTheCloseBoxWriteNothingAndStartNothing) {
    // OK from the caption ends with 1, and the close box and a signal end with 2; ExitResult is
    // whatever the code under test uses for the Exit button.
    const LeaveCase cases[] = {
        {"Exit button", [](TestFrontEnd& ui) { ui.press(IDC_EXIT); }, ExitResult},
        {"OK in the caption", [](TestFrontEnd& ui) { ui.okCommand(); }, 1},
        {"close box", [](TestFrontEnd& ui) { ui.closeRequest(); }, 2},
        {"a signal, taken as the close request",
         [](TestFrontEnd& ui) {
             // Posted from another thread, as the signal thread does. serve then delivers it, and
             // the dialog takes it as the close request.
             std::thread signal([&] { PostEndRequest(ui); });
             signal.join();
             ui.serve();
         },
         2},
    };
    // Each case runs the installer anew in the same fixture. before marks where this run's lines
    // begin, so only those are required to be front-end lines, with no file, sleep or start lines.
    for (const LeaveCase& leave : cases) {
        SCOPED_TRACE(leave.legend);
        size_t before = transcript.lines().size();
        runInstaller(leave.act);
        EXPECT_TRUE(ui.ended());
        EXPECT_EQ(ui.result(), leave.result);
        std::vector<std::string> all = transcript.lines();
        // rfind(..., 0) == 0 holds only when the line begins with "ui ".
        for (size_t i = before; i < all.size(); ++i) EXPECT_EQ(all[i].rfind("ui ", 0), 0u) << all[i];
        EXPECT_TRUE(rootFiles().empty());
        EXPECT_TRUE(processes->starts.empty());
    }
}

// A stale temporary file that a reader still holds is not written into: a new file takes its name
// and is what the copy installs, the reader keeps what it had.
TEST_F(InstallerDialog, AStaleTemporaryFileThatAReaderHoldsIsReplacedAndTheReaderKeepsItsContent) {
    writeFile(inRoot("dlgsp2.bin"), "old loader");
    writeFile(inRoot("1.bin"), "stale loader from an earlier run");
    // The reader opens the stale 1.bin before the run and keeps a shared lock on it for the whole
    // run.
    int reader = ::open(inRoot("1.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);

    testing::internal::CaptureStderr();
    runInstaller(pressOkAndServe);
    std::string diagnostics = testing::internal::GetCapturedStderr();
    char kept[64] = {};
    // pread from offset 0 shows what the reader's file holds after the run; payload bytes here
    // would mean the installer wrote into that same file. 64 bytes covers the 32-byte stale text.
    ssize_t got = ::pread(reader, kept, sizeof kept, 0);
    ::close(reader);

    // A failed pread gives an empty string, so the comparison fails instead of building a string
    // with a bad length.
    EXPECT_EQ(std::string(kept, got > 0 ? static_cast<size_t>(got) : 0), "stale loader from an earlier run");
    EXPECT_TRUE(readFile(inRoot("dlgsp2.bin")) == readFile(payloadFiles[0].hostPath));
    EXPECT_EQ(diagnostics, "");
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(processes->starts.size(), 1u);
}

// A close that fails may have lost what the write took: the loader is not copied, the user is told,
// the rest goes on.
TEST_F(InstallerDialog, ATemporaryFileThatCannotBeClosedLeavesTheOldFinalFile) {
    writeFile(inRoot("dlgsp2.bin"), "old loader");
    // The fixture wraps the file created as 1.bin so that its close reports failure.
    files.closeFails = L"1.bin";

    testing::internal::CaptureStderr();
    runInstaller(pressOkAndServe);
    std::string diagnostics = testing::internal::GetCapturedStderr();

    std::vector<std::string> expected = installSteps;
    // The loader copy line is replaced by the failed close, followed by the error box and its
    // answer. The sleep after it, the other payloads and the start stay where they were.
    auto loaderCopy = std::find(expected.begin(), expected.end(), "copy 1.bin \\dlgsp2.bin");
    ASSERT_NE(loaderCopy, expected.end());
    *loaderCopy = "close 1.bin fails";
    // The box comes before the install goes on: the user closes it first.
    expected.insert(loaderCopy + 1, {"ui box owned \"Error\" \"writefile fail!\"", "ui answered \"Error\""});
    EXPECT_EQ(transcriptFrom("ui user press"), expected);
    EXPECT_EQ(readFile(inRoot("dlgsp2.bin")), "old loader");
    // Exactly one diagnostic line, naming the temporary file that failed and the final file left
    // alone.
    EXPECT_EQ(diagnostics, "Quarlen: " + inRoot("1.bin").string() + " could not be closed; " +
                               inRoot("dlgsp2.bin").string() + " is left as it was\n");
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, L"writefile fail!");
    EXPECT_EQ(ui.boxes()[0].title, L"Error");
    EXPECT_NE(ui.boxes()[0].owner, platform::ui::NoWindow) << "owned by the dialog";
    EXPECT_EQ(processes->starts.size(), 1u);
}

TEST_F(InstallerDialog, ATemporaryFileWrittenShortLeavesTheOldFinalFile) {
    for (const auto& payload : payloadFiles) writeFile(inRoot(payload.finalName), "old content");
    // A file size limit stands in for a full disk: the loader fits, the firmware does not.
    const rlim_t limitBytes = 100'000;
    ASSERT_LT(fs::file_size(payloadFiles[0].hostPath), limitBytes);
    ASSERT_GT(fs::file_size(payloadFiles[2].hostPath), limitBytes);
    ASSERT_GT(fs::file_size(payloadFiles[1].hostPath), limitBytes);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring it
    // turns that into a short or failed write. The limit and the handler are restored right after
    // the run, before any check.
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = limitBytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    testing::internal::CaptureStderr();
    runInstaller(pressOkAndServe);
    std::string diagnostics = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(readFile(inRoot("dlgsp2.bin")) == readFile(payloadFiles[0].hostPath));
    EXPECT_EQ(readFile(inRoot("Ferrovane.exe")), "old content");
    EXPECT_EQ(readFile(inRoot("Kelvo300_GPS_Firmware_R10.s")), "old content");
    // The bytes taken equal the limit, 100000, set against the payload's full size. Two newlines
    // in all means one line for the firmware and one for the update tool.
    std::string firmwareLine = "Quarlen: " + inRoot("3.s").string() + " took 100000 of " +
                               std::to_string(fs::file_size(payloadFiles[2].hostPath)) + " bytes; " +
                               inRoot("Kelvo300_GPS_Firmware_R10.s").string() + " is left as it was\n";
    EXPECT_NE(diagnostics.find(firmwareLine), std::string::npos) << diagnostics;
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 2) << diagnostics;
    // The rest of the install goes on as usual.
    std::vector<std::string> fromDeletions(installSteps.begin() + 14, installSteps.end());
    EXPECT_EQ(transcriptFrom("remove"), fromDeletions);
    EXPECT_EQ(rootFiles().size(), 3u);
    EXPECT_EQ(processes->starts.size(), 1u);
    // One box per short write, so two boxes, and the loader raised none.
    ASSERT_EQ(ui.boxes().size(), 2u) << "one box for each payload not installed";
    for (const auto& box : ui.boxes()) EXPECT_EQ(box.text + L" / " + box.title, L"writefile fail! / Error");
}

// Links planted under all six names, to files outside the root and to names that do not exist
// there yet: the three files are installed in the root all the same, and nothing outside changes.
TEST_F(InstallerDialog, LinksPlantedUnderTheTemporaryAndFinalNamesAreReplacedNotWrittenThrough) {
    // A sibling of the root, so links can point outside it and teardown's removal of the root does
    // not touch it.
    const fs::path outside = root.string() + "-outside";
    fs::create_directory(outside);
    struct Planted {
        const char* name;
        bool dangling;
    };
    // Links marked not dangling point at existing outside files whose content must survive.
    // Dangling ones point at outside names that must still not exist afterwards, because writing
    // through them would create those names.
    const Planted planted[] = {{"1.bin", false},
                               {"2.exe", true},
                               {"3.s", true},
                               {"dlgsp2.bin", true},
                               {"Ferrovane.exe", false},
                               {"Kelvo300_GPS_Firmware_R10.s", false}};
    for (const Planted& link : planted) {
        const fs::path victim = outside / link.name;
        if (!link.dangling) writeFile(victim, "someone else's file");
        fs::create_symlink(victim, inRoot(link.name));
    }

    testing::internal::CaptureStderr();
    runInstaller(pressOkAndServe);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(transcriptFrom("ui user press"), installSteps);
    for (const auto& payload : payloadFiles) {
        SCOPED_TRACE(payload.finalName);
        // symlink_status does not follow links, so the final name must be a regular file itself,
        // not a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(inRoot(payload.finalName))));
        EXPECT_TRUE(readFile(inRoot(payload.finalName)) == readFile(payload.hostPath));
    }
    EXPECT_EQ(rootFiles().size(), 3u) << "the temporary names are gone, links and all";
    for (const Planted& link : planted) {
        SCOPED_TRACE(link.name);
        if (link.dangling) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside / link.name))) << "created outside the root";
        } else {
            EXPECT_EQ(readFile(outside / link.name), "someone else's file");
        }
    }
    // TearDown removes only the root, so the outside folder is removed here.
    fs::remove_all(outside);
}
