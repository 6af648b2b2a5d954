// SPDX-License-Identifier: GPL-2.0-or-later
// The update files on the host's disk, as the Update command takes them: whole at the press, so
// the receiver gets the files as they were then whatever is written over them later; and a named
// pipe, a folder or a device at either name refused at once with a box, without waiting on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/posix/HostServices.h"
#include "tests/support/ScopedEnv.h"
#include "tests/ui/DialogFixture.h"
#include "updatefiles/FirmwareImage.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"
#include "updatetool/link/GpsPort.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/ui/CUpdateToolDlg.h"
#include "updatetool/ui/Resource.h"

namespace fs = std::filesystem;
using testing_support::TestFrontEnd;

namespace {

const std::string NewVersion = "2.4.13.03.10";

class UpdateFilesTaken : public testing_support::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // mkdtemp fills in the XXXXXX of this writable array in place, and that filled-in name
        // becomes root; if it fails, the ASSERT ends SetUp before anything uses root.
        char pattern[] = "/tmp/update-files-taken-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // The ScopedEnv is held in a unique_ptr so that TearDown can end it at a chosen point
        // rather than when the fixture is destroyed.
        rootEnv = std::make_unique<testing_support::ScopedEnv>("DEVICE_ROOT", root.c_str());
        // The host's files in that folder; the receiver and everything else stay the fixture's.
        platform::Services services = platform::services();
        // Only the files member of a copy of the current services is replaced, and the copy is
        // installed back, so every other service stays as the fixture set it.
        services.files = &platform::hostFiles();
        platform::install(services);
    }
    void TearDown() override {
        // The order is dialog fixture first, then the environment variable, then the folder, so
        // the folder and its files are removed last.
        DialogFixture::TearDown();
        rootEnv.reset();
        fs::remove_all(root);
    }
    void write(const std::string& name, const std::string& bytes) {
        // In place, as cp does: the same file, truncated and written again.
        std::ofstream(root / name, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Ticks timer 1 as the front end would until the worker has ended.
    void runWorkerToItsEnd(TestFrontEnd& ui) {
        // The loop is bounded at 20000 turns of up to 1 ms of serving each, so roughly 20 seconds.
        // It ends as soon as every started thread has an exit code. If it ends on the bound
        // instead, joinAll below still runs.
        for (int i = 0; i < 20000 && static_cast<size_t>(threads.started()) != threads.exitCodes().size(); ++i) {
            // The serving returns early once any thread has an exit code, and otherwise after 1
            // ms.
            ui.serveUntil([&] { return !threads.exitCodes().empty(); }, std::chrono::milliseconds(1));
            // Timer 1 is fired only while it runs, so the dialog's per-tick work goes on alongside
            // the worker as it would under the front end's clock.
            if (ui.timerRunning(StatusTimerId)) ui.fireTimer(StatusTimerId);
        }
        // Joining here means no worker thread outlives the test body.
        threads.joinAll();
    }

    fs::path root;
    std::unique_ptr<testing_support::ScopedEnv> rootEnv;
};

}  // namespace

// Both files are written before the press and rewritten, with other sizes and contents, only after
// the worker has started. The receiver must still end up holding the first pair.
TEST_F(UpdateFilesTaken, FilesRewrittenAfterThePressChangeNothingThatIsSent) {
    const auto loader = updatefiles::LoaderImage::make(300);
    const auto data = updatefiles::FirmwareImage::make(16 * 200, NewVersion);
    write("dlgsp2.bin", std::string(loader.begin(), loader.end()));
    write("Kelvo300_GPS_Firmware_R10.s", updatefiles::SRecordWriter::file(data));
    runDialog([&](TestFrontEnd& ui) {
        // The one-shot start timer ticks first, so the dialog's initialisation is complete before
        // the press.
        ui.fireTimer(StartTimerId);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        // Asserting here ensures the rewrites below come strictly after the worker was started.
        ASSERT_EQ(threads.started(), 1);
        // Both files replaced in place while the update runs: another loader, another firmware.
        const auto otherLoader = updatefiles::LoaderImage::make(500, 9);
        write("dlgsp2.bin", std::string(otherLoader.begin(), otherLoader.end()));
        write("Kelvo300_GPS_Firmware_R10.s",
              updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::make(16 * 300, "9.9.9", 5)));
        runWorkerToItsEnd(ui);
        // One more tick after the worker ended carries its last status text onto the control.
        ui.fireTimer(StatusTimerId);
        EXPECT_EQ(ui.text(IDC_STATUS), L"Finished!");
        EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{});
        ui.okCommand();
    });
    EXPECT_EQ(ports->receiver().loaderImage(), loader) << "the loader as it was at the press";
    EXPECT_EQ(ports->receiver().flashImage(), data) << "the firmware as it was at the press";
    // The version read back afterwards is the one inside the firmware taken at the press, not the
    // 9.9.9 written over it.
    EXPECT_EQ(platform::toUtf8(currentVersion), NewVersion);
}

TEST_F(UpdateFilesTaken, ANamedPipeAFolderOrADeviceAtEitherNameIsRefusedAtOnce) {
    const auto loader = updatefiles::LoaderImage::make(300);
    const std::string firmware =
        updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::make(16 * 200, NewVersion));
    // legend names the case in failure traces, name is the file that gets replaced, what is the
    // words the box uses for it, and make puts the non-file at the path.
    const struct {
        const char* legend;
        const char* name;
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a named pipe at the firmware's name", "Kelvo300_GPS_Firmware_R10.s", "a named pipe",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a named pipe at the loader's name", "dlgsp2.bin", "a named pipe",
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder at the firmware's name", "Kelvo300_GPS_Firmware_R10.s", "a folder",
         [](const fs::path& p) { fs::create_directory(p); }},
        {"a folder at the loader's name", "dlgsp2.bin", "a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a device (through a link) at the firmware's name", "Kelvo300_GPS_Firmware_R10.s", "a device",
         [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
        {"a device (through a link) at the loader's name", "dlgsp2.bin", "a device",
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.legend);
            // remove_all is used because a previous case may have left a folder at either name.
            // fs::remove on a symlink removes the link, not /dev/null or /dev/zero.
            fs::remove_all(root / "dlgsp2.bin");
            fs::remove_all(root / "Kelvo300_GPS_Firmware_R10.s");
            write("dlgsp2.bin", std::string(loader.begin(), loader.end()));
            write("Kelvo300_GPS_Firmware_R10.s", firmware);
            // Every case starts from both good files, and only the case's own name is then swapped
            // for the non-file, so each case has exactly one fault.
            fs::remove(root / c.name);
            c.make(root / c.name);
            // Should the press wait on a pipe, a writer that comes and goes lets the test go on.
            std::atomic<bool> pressed{false};
            // If the press has not returned within 5 s, this thread opens the name once for
            // writing without blocking. On a FIFO whose reader is stuck in open, that lets the
            // reader's open complete. On a folder the open fails, and anything it did open is
            // closed at once.
            std::thread unblock([&] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!pressed && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (pressed) return;
                const int fd = ::open((root / c.name).c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            });
            ui.clearLog();
            const auto start = std::chrono::steady_clock::now();
            ui.press(IDC_UPDATE);
            const auto took = std::chrono::steady_clock::now() - start;
            pressed = true;
            unblock.join();
            // The 2 s bound is well below the helper's 5 s wait, so a press that only returned
            // because the helper opened the pipe fails here.
            EXPECT_LT(took, std::chrono::seconds(2)) << "nothing waits on what is at the name";
            const std::string box = std::string(c.name) + " is " + c.what + ", not a file: " +
                                    (root / c.name).string() +
                                    ". The update was not started: nothing was sent to the GPS receiver.";
            EXPECT_EQ(ui.logOf({"box"}), std::vector<std::string>{"box owned \"Ferrovane\" \"" + box + "\""});
            EXPECT_EQ(threads.started(), 0);
            EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
            // The test expects the refusal to leave the loader file, the firmware file and the GPS
            // port handle all unset.
            EXPECT_FALSE(loaderFile || firmwareFile || GpsPort.handle);
        }
        ui.closeRequest();
    });
    // Each write is either empty or starts with '$', and the loader count is checked over all six
    // cases together.
    for (const auto& written : ports->writes())
        EXPECT_TRUE(written.bytes.empty() || written.bytes[0] == '$') << "nothing but NMEA was sent";
    EXPECT_EQ(ports->receiver().loaderUploads(), 0u);
}

// With the loader absent, the press neither refuses nor shows a box. The worker starts and exits
// with code 0, and after a status tick Update is enabled again.
TEST_F(UpdateFilesTaken, AFileThatIsNotThereIsStillTheWorkersToFind) {
    write("Kelvo300_GPS_Firmware_R10.s",
          updatefiles::SRecordWriter::file(updatefiles::FirmwareImage::make(16 * 200, NewVersion)));
    runDialog([&](TestFrontEnd& ui) {
        ui.fireTimer(StartTimerId);
        ui.clearLog();
        ui.press(IDC_UPDATE);
        EXPECT_TRUE(ui.logOf({"box"}).empty());
        EXPECT_EQ(threads.started(), 1);
        runWorkerToItsEnd(ui);
        EXPECT_EQ(threads.exitCodes(), std::vector<uint32_t>{0}) << "the worker's early exit";
        ui.fireTimer(StatusTimerId);
        EXPECT_TRUE(ui.control(IDC_UPDATE).enabled);
        ui.closeRequest();
    });
    EXPECT_EQ(ports->receiver().loaderUploads(), 0u);
}
