// SPDX-License-Identifier: GPL-2.0-or-later
// The install in a root folder that another local user can write: what they put under the six
// names beforehand, or swap in while the installer works, is never written through, never makes
// it wait, never becomes the installed update tool; what it refuses it says, once on standard
// error and in a box.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "installer/Resource.h"
#include "tests/installer/InstallerFixture.h"

using installer_tests::InstallerFixture;
using installer_tests::payloadFiles;
using testing_support::TestFrontEnd;
namespace fs = std::filesystem;

namespace {

using HostileRoot = InstallerFixture;

const char* const UsersFile = "the user's own file";
const std::vector<std::string> installed = {"Ferrovane.exe", "Kelvo300_GPS_Firmware_R10.s", "dlgsp2.bin"};

// Interrupts the watched thread when it is still busy after a while: a blocking open() then fails
// with EINTR instead of hanging the test, and the test sees that it had to.
class BlockingWatch {
public:
    BlockingWatch() : target_(::pthread_self()) {
        struct sigaction action {};
        action.sa_handler = [](int) { interrupted_ = true; };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked call returns
        ::sigaction(SIGALRM, &action, &previous_);
        interrupted_ = false;
        watcher_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_.wait_for(lock, std::chrono::seconds(3), [this] { return stopped_; })) return;
            // Again and again: the first may come just before the call that blocks.
            while (!done_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopped_; }))
                ::pthread_kill(target_, SIGALRM);
        });
    }
    ~BlockingWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        done_.notify_all();
        watcher_.join();
        ::sigaction(SIGALRM, &previous_, nullptr);
    }
    static bool interrupted() { return interrupted_; }

private:
    pthread_t target_;
    struct sigaction previous_ {};
    std::mutex mutex_;
    std::condition_variable done_;
    bool stopped_ = false;
    std::thread watcher_;
    static inline std::atomic<bool> interrupted_{false};
};

void pressOkAndServe(TestFrontEnd& ui) {
    ui.press(IDC_INSTALL);
    ui.serve();
}

enum class Entry { HardLink, Fifo, Folder, SymbolicLink, Device };

const char* entryName(Entry entry) {
    switch (entry) {
    case Entry::HardLink: return "a hard link to a file of the user's";
    case Entry::Fifo: return "a FIFO";
    case Entry::Folder: return "a folder";
    case Entry::SymbolicLink: return "a symbolic link to a file of the user's";
    case Entry::Device: return "a device like /dev/null";
    }
    return "";
}

// What is left at the name when the installer kept it, by its kind.
bool isOfKind(const fs::path& path, Entry entry) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    switch (entry) {
    case Entry::Fifo: return S_ISFIFO(st.st_mode);
    case Entry::Folder: return S_ISDIR(st.st_mode);
    case Entry::Device: return S_ISCHR(st.st_mode);
    default: return false;
    }
}

}  // namespace

// Each row: what another user put at one of the six names before OK, and what the installer says
// about it (nullptr: nothing, the entry goes by its name and all three files are installed).
// "{root}" stands for the root folder's host path.
TEST_F(HostileRoot, EntriesPlantedUnderTheSixNamesAreReplacedOrRefusedAloudNeverWrittenThroughOrWaitedOn) {
    struct Row {
        const char* name;
        Entry entry;
        const char* line;  // on standard error, after "Quarlen: "
        int payload;       // the payload whose final file is left as it was
    };
    const Row rows[] = {
        {"1.bin", Entry::HardLink, nullptr, 0},
        {"1.bin", Entry::Fifo, nullptr, 0},
        {"1.bin", Entry::Folder, "{root}/1.bin is a folder; {root}/dlgsp2.bin is left as it was", 0},
        {"1.bin", Entry::SymbolicLink, nullptr, 0},
        {"1.bin", Entry::Device, nullptr, 0},
        {"2.exe", Entry::HardLink, nullptr, 1},
        {"2.exe", Entry::Fifo, nullptr, 1},
        {"2.exe", Entry::Folder, "{root}/2.exe is a folder; {root}/Ferrovane.exe is left as it was", 1},
        {"2.exe", Entry::SymbolicLink, nullptr, 1},
        {"2.exe", Entry::Device, nullptr, 1},
        {"3.s", Entry::HardLink, nullptr, 2},
        {"3.s", Entry::Fifo, nullptr, 2},
        {"3.s", Entry::Folder, "{root}/3.s is a folder; {root}/Kelvo300_GPS_Firmware_R10.s is left as it was", 2},
        {"3.s", Entry::SymbolicLink, nullptr, 2},
        {"3.s", Entry::Device, nullptr, 2},
        {"dlgsp2.bin", Entry::HardLink, nullptr, 0},
        {"dlgsp2.bin", Entry::Fifo, "{root}/dlgsp2.bin is a FIFO; it is left as it was", 0},
        {"dlgsp2.bin", Entry::Folder, "{root}/dlgsp2.bin is a folder; it is left as it was", 0},
        {"dlgsp2.bin", Entry::SymbolicLink, nullptr, 0},
        {"dlgsp2.bin", Entry::Device, "{root}/dlgsp2.bin is a device; it is left as it was", 0},
        {"Ferrovane.exe", Entry::HardLink, nullptr, 1},
        {"Ferrovane.exe", Entry::Fifo, "{root}/Ferrovane.exe is a FIFO; it is left as it was", 1},
        {"Ferrovane.exe", Entry::Folder, "{root}/Ferrovane.exe is a folder; it is left as it was", 1},
        {"Ferrovane.exe", Entry::SymbolicLink, nullptr, 1},
        {"Ferrovane.exe", Entry::Device, "{root}/Ferrovane.exe is a device; it is left as it was", 1},
        {"Kelvo300_GPS_Firmware_R10.s", Entry::HardLink, nullptr, 2},
        {"Kelvo300_GPS_Firmware_R10.s", Entry::Fifo,
         "{root}/Kelvo300_GPS_Firmware_R10.s is a FIFO; it is left as it was", 2},
        {"Kelvo300_GPS_Firmware_R10.s", Entry::Folder,
         "{root}/Kelvo300_GPS_Firmware_R10.s is a folder; it is left as it was", 2},
        {"Kelvo300_GPS_Firmware_R10.s", Entry::SymbolicLink, nullptr, 2},
        {"Kelvo300_GPS_Firmware_R10.s", Entry::Device,
         "{root}/Kelvo300_GPS_Firmware_R10.s is a device; it is left as it was", 2},
    };
    const fs::path outside = root.string() + "-outside";  // the same disk: hard links reach it
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(entryName(row.entry)) + " at " + row.name);
        // Only root makes device nodes.
        if (row.entry == Entry::Device && ::geteuid() != 0) continue;
        for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
        fs::remove_all(outside);
        fs::create_directory(outside);
        const fs::path users = outside / "users-file";
        writeFile(users, UsersFile);
        const fs::path at = inRoot(row.name);
        switch (row.entry) {
        case Entry::HardLink: fs::create_hard_link(users, at); break;
        case Entry::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); break;
        case Entry::Folder: fs::create_directory(at); break;
        case Entry::SymbolicLink: fs::create_symlink(users, at); break;
        case Entry::Device: ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0); break;
        }
        const size_t boxesBefore = ui.boxes().size();
        const size_t startsBefore = processes->starts.size();

        testing::internal::CaptureStderr();
        {
            BlockingWatch watch;
            runInstaller(pressOkAndServe);
            EXPECT_FALSE(BlockingWatch::interrupted()) << "the install waited on what was planted";
        }
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_TRUE(InstallerFixture::readFile(users) == UsersFile) << "written through";
        EXPECT_EQ(fs::hard_link_count(users), 1u) << "a hard link planted in the root is gone from it";
        std::vector<testing_support::ShownBox> boxes = ui.boxes();
        boxes.erase(boxes.begin(), boxes.begin() + static_cast<long>(boxesBefore));
        EXPECT_EQ(processes->starts.size(), startsBefore + 1) << "the update tool is started all the same";
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(payloadFiles[i].finalName);
            const fs::path final = inRoot(payloadFiles[i].finalName);
            if (row.line != nullptr && i == row.payload) {
                if (fs::path(row.name) == fs::path(payloadFiles[i].finalName)) {
                    EXPECT_TRUE(isOfKind(final, row.entry)) << "the final name no longer holds what was there";
                } else {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(final)));
                }
                continue;
            }
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(final)));
            EXPECT_TRUE(InstallerFixture::readFile(final) == InstallerFixture::readFile(payloadFiles[i].hostPath))
                << "not byte for byte the payload";
        }
        if (row.line == nullptr) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(boxes.size(), 0u);
            EXPECT_EQ(rootFiles(), installed);
            continue;
        }
        std::string line = row.line;
        for (size_t place = line.find("{root}"); place != std::string::npos; place = line.find("{root}"))
            line.replace(place, 6, root.string());
        EXPECT_EQ(said, "Quarlen: " + line + "\n");
        EXPECT_TRUE(isOfKind(at, row.entry)) << "kept";
        EXPECT_EQ(boxes.size(), 1u) << "one box for the one payload not installed";
        if (boxes.size() != 1) continue;  // the next rows still say what they find
        EXPECT_EQ(boxes[0].text, L"writefile fail!");
        EXPECT_EQ(boxes[0].title, L"Error");
        EXPECT_NE(boxes[0].owner, platform::ui::NoWindow) << "owned by the dialog";
        EXPECT_EQ(boxes[0].type, 0u) << "OK only";
    }
    fs::remove_all(outside);
}

// Between the write of "2.exe" and its copy, another user renames a program of theirs over it;
// run as root, the installer would install it as Ferrovane.exe and start it.
TEST_F(HostileRoot, AProgramRenamedOverTheTemporaryFileBeforeTheCopyIsNotInstalled) {
    const fs::path planted = inRoot("their-program");
    files.beforeCopy = [&](const std::wstring& from, const std::wstring&) {
        if (from != L"2.exe") return;
        writeFile(planted, "#!/bin/sh\necho their program runs as whoever ran the installer\n");
        fs::permissions(planted, fs::perms::all);
        fs::rename(planted, inRoot("2.exe"));
    };

    testing::internal::CaptureStderr();
    runInstaller(pressOkAndServe);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_TRUE(readFile(inRoot("Ferrovane.exe")) == readFile(payloadFiles[1].hostPath))
        << "the installed update tool is not the one the installer carries";
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(rootFiles(), installed);
    ASSERT_EQ(processes->starts.size(), 1u);
    EXPECT_EQ(processes->starts[0].programName, L"\\Ferrovane.exe");
}

// Each row: why the copy onto Ferrovane.exe fails, and the line it gives; the install goes on.
TEST_F(HostileRoot, AFailedCopyIsToldOnceOnStandardErrorAndInABoxAndTheRestGoesOn) {
    struct Row {
        const char* legend;
        std::function<void()> arrange;
        const char* line;  // after "Quarlen: {root}/Ferrovane.exe "
    };
    int holder = -1;
    const Row rows[] = {
        {"a read-only update tool from before",
         [this] { fs::permissions(inRoot("Ferrovane.exe"), fs::perms::owner_read | fs::perms::group_read); },
         "is read-only; it is left as it was"},
        {"the update tool from before is in use, as Ferrovane holds its files",
         [&] {
             holder = ::open(inRoot("Ferrovane.exe").c_str(), O_RDONLY | O_CLOEXEC);
             ASSERT_EQ(::flock(holder, LOCK_SH), 0);
         },
         "is in use by another program; it is left as it was"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
        writeFile(inRoot("Ferrovane.exe"), "old content");
        row.arrange();
        const size_t boxesBefore = ui.boxes().size();

        testing::internal::CaptureStderr();
        runInstaller(pressOkAndServe);
        const std::string said = testing::internal::GetCapturedStderr();
        if (holder >= 0) ::close(holder);
        holder = -1;

        EXPECT_EQ(said, "Quarlen: " + inRoot("Ferrovane.exe").string() + " " + row.line + "\n");
        EXPECT_EQ(readFile(inRoot("Ferrovane.exe")), "old content");
        ASSERT_EQ(ui.boxes().size(), boxesBefore + 1);
        EXPECT_EQ(ui.boxes().back().text, L"writefile fail!");
        EXPECT_EQ(ui.boxes().back().title, L"Error");
        EXPECT_TRUE(readFile(inRoot("dlgsp2.bin")) == readFile(payloadFiles[0].hostPath));
        EXPECT_TRUE(readFile(inRoot("Kelvo300_GPS_Firmware_R10.s")) == readFile(payloadFiles[2].hostPath));
        EXPECT_EQ(rootFiles(), installed) << "nothing left beside";
    }
}
