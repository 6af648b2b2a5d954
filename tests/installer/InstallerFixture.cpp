// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/installer/InstallerFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "installer/CInstallerApp.h"
#include "platform/Text.h"
#include "platform/posix/HostServices.h"
#include "platform/ui/FrontEnd.h"

namespace fs = std::filesystem;

namespace installer_tests {

// Tests index this array by position: [0] is the loader, [1] the update tool and [2] the firmware.
// Each row gives the resource type name and id, the host path where the build left the payload,
// and the name in the root folder.
const PayloadFile payloadFiles[3] = {
    {"BIN", 129, LOADER_IMAGE_PATH, "dlgsp2.bin"},
    {"EXE", 130, FERROVANE_PATH, "Ferrovane.exe"},
    {"FIRMWARE", 131, FIRMWARE_IMAGE_PATH, "Kelvo300_GPS_Firmware_R10.s"},
};

namespace {

// Passes everything to the host's file; only the answer of close is a failure.
class CloseFailingFile : public platform::FileHandle {
public:
    CloseFailingFile(std::unique_ptr<platform::FileHandle> file, Transcript& transcript, std::string name)
        : file_(std::move(file)), transcript_(transcript), name_(std::move(name)) {}
    bool read(void* buffer, uint32_t count, uint32_t& bytesRead) override {
        return file_->read(buffer, count, bytesRead);
    }
    bool write(const void* data, uint32_t count, uint32_t& bytesWritten) override {
        return file_->write(data, count, bytesWritten);
    }
    uint32_t size() override { return file_->size(); }
    bool rewind() override { return file_->rewind(); }
    // Closes the real file so the written bytes reach the host, then transcribes the failure and
    // reports it whatever the host's close returned.
    bool close() override {
        file_->close();
        transcript_.add("close " + name_ + " fails");
        return false;
    }

private:
    std::unique_ptr<platform::FileHandle> file_;
    Transcript& transcript_;
    std::string name_;
};

}  // namespace

// uiLinesSeen_ counts the front-end lines already copied, so each is added once, prefixed with "ui
// ". Because add catches up first, a front-end line logged before a file or clock call lands
// before that call's line; lines logged later wait for the next add or lines.
void Transcript::catchUp() {
    std::vector<std::string> uiLines = ui_.log();
    for (size_t i = uiLinesSeen_; i < uiLines.size(); ++i) lines_.push_back("ui " + uiLines[i]);
    uiLinesSeen_ = uiLines.size();
}

void Transcript::add(const std::string& line) {
    catchUp();
    lines_.push_back(line);
}

std::vector<std::string> Transcript::lines() {
    catchUp();
    return lines_;
}

std::unique_ptr<platform::FileHandle> TranscribedFiles::openForReading(const std::wstring& name) {
    transcript_.add("open " + platform::toUtf8(name));
    return platform::hostFiles().openForReading(name);
}

std::unique_ptr<platform::FileHandle> TranscribedFiles::create(const std::wstring& name) {
    transcript_.add("create " + platform::toUtf8(name));
    std::unique_ptr<platform::FileHandle> file = platform::hostFiles().create(name);
    // A failed create is returned as is. Only a file created under exactly the closeFails name is
    // wrapped.
    if (!file || name != closeFails) return file;
    return std::make_unique<CloseFailingFile>(std::move(file), transcript_, platform::toUtf8(name));
}

bool TranscribedFiles::copy(const std::wstring& from, const std::wstring& to) {
    transcript_.add("copy " + platform::toUtf8(from) + " " + platform::toUtf8(to));
    // Runs after the transcript line and before the host copy; the copy's result comes from the
    // host alone.
    if (beforeCopy) beforeCopy(from, to);
    return platform::hostFiles().copy(from, to);
}

bool TranscribedFiles::remove(const std::wstring& name) {
    transcript_.add("remove " + platform::toUtf8(name));
    return platform::hostFiles().remove(name);
}

std::string TranscribedFiles::lastFailure() const { return platform::hostFiles().lastFailure(); }

void TranscribedClock::sleepMilliseconds(uint32_t ms) {
    transcript_.add("sleep " + std::to_string(ms));
    VirtualClock::sleepMilliseconds(ms);
}

// The root listing is sorted so tests can compare it with sorted name lists. Nothing is run, and
// the start always reports success.
bool RecordedStarts::start(const std::wstring& programName) {
    transcript_.add("start " + platform::toUtf8(programName));
    Start start{programName, {}};
    for (const auto& entry : fs::directory_iterator(root_)) start.rootFiles.push_back(entry.path().filename().string());
    std::sort(start.rootFiles.begin(), start.rootFiles.end());
    starts.push_back(start);
    return true;
}

void InstallerFixture::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "installer-root-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern's own buffer, so pattern then holds the created
    // folder's path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    // Needs the root for its listings, so it is created only after the folder exists and
    // DEVICE_ROOT is set.
    processes = std::make_unique<RecordedStarts>(transcript, root);
    platform::installHostServices({.clock = &clock, .files = &files, .processes = processes.get()});
    platform::ui::installFrontEnd(&ui);
}

void InstallerFixture::TearDown() {
    // The front end is uninstalled first, then its record of calls made off the window thread must
    // be empty. Removing the root with an error_code keeps a failed removal from throwing in
    // teardown.
    platform::ui::installFrontEnd(nullptr);
    EXPECT_EQ(ui.callsOffTheWindowThread(), std::vector<std::string>{});
    platform::installHostServices();
    ::unsetenv("DEVICE_ROOT");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void InstallerFixture::runInstaller(std::function<void(testing_support::TestFrontEnd&)> driver) {
    // The driver is stored and runs once the dialog goes modal, inside StartUp.
    ui.onModal(std::move(driver));
    CInstallerApp app;
    // false: the framework then runs no message loop of its own and the program ends.
    EXPECT_FALSE(app.StartUp());
    EXPECT_EQ(app.mainWindow, nullptr) << "the dialog is gone with the hook";
}

std::vector<std::string> InstallerFixture::transcriptFrom(const std::string& first) {
    std::vector<std::string> all = transcript.lines();
    // Finds the first line with that prefix. If none matches, start is end and the result is
    // empty.
    auto start = std::find_if(all.begin(), all.end(), [&](const std::string& line) { return line.rfind(first, 0) == 0; });
    return {start, all.end()};
}

std::vector<std::string> InstallerFixture::rootFiles() const {
    std::vector<std::string> names;
    // Sorted so comparisons do not depend on directory order.
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the whole file in binary, and a missing file gives an empty string, which is why the
// payload checks assert the expected content is non-empty.
std::string InstallerFixture::readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void InstallerFixture::writeFile(const fs::path& path, const std::string& content) {
    // trunc replaces any earlier content entirely.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace installer_tests
