// SPDX-License-Identifier: GPL-2.0-or-later
// The installer's dialog on the test front end, writing into a temporary device root with the
// host's files, with its sleeps on virtual time and its program start recorded instead of run.
// Everything it does lands in one transcript, in order: the front end's lines ("ui ..."), the
// file calls, the sleeps and the start.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "tests/support/TestFrontEnd.h"
#include "tests/support/VirtualClock.h"

namespace installer_tests {

class Transcript {
public:
    explicit Transcript(const testing_support::TestFrontEnd& ui) : ui_(ui) {}
    void add(const std::string& line);
    // All lines so far, the front end's newest ones included.
    std::vector<std::string> lines();

private:
    void catchUp();
    const testing_support::TestFrontEnd& ui_;
    std::vector<std::string> lines_;
    size_t uiLinesSeen_ = 0;
};

// The host's files, each call written to the transcript first.
class TranscribedFiles : public platform::Files {
public:
    explicit TranscribedFiles(Transcript& transcript) : transcript_(transcript) {}
    // A file created under this name writes to the host as usual, but its close reports failure
    // (transcribed as "close <name> fails"), as when a host loses written data only at close.
    std::wstring closeFails;
    // Runs right before the host's copy does, as another user of the root folder acting in
    // that moment would; it decides nothing of the copy.
    std::function<void(const std::wstring& from, const std::wstring& to)> beforeCopy;

    std::unique_ptr<platform::FileHandle> openForReading(const std::wstring& name) override;
    std::unique_ptr<platform::FileHandle> create(const std::wstring& name) override;
    bool copy(const std::wstring& from, const std::wstring& to) override;
    bool remove(const std::wstring& name) override;
    std::string lastFailure() const override;

private:
    Transcript& transcript_;
};

class TranscribedClock : public testing_support::VirtualClock {
public:
    explicit TranscribedClock(Transcript& transcript) : transcript_(transcript) {}
    void sleepMilliseconds(uint32_t ms) override;

private:
    Transcript& transcript_;
};

// Records each start with the root folder's file names at that moment; starts nothing.
class RecordedStarts : public platform::Processes {
public:
    struct Start {
        std::wstring programName;
        std::vector<std::string> rootFiles;  // sorted
    };
    RecordedStarts(Transcript& transcript, std::filesystem::path root) : transcript_(transcript), root_(std::move(root)) {}
    bool start(const std::wstring& programName) override;
    std::vector<Start> starts;

private:
    Transcript& transcript_;
    std::filesystem::path root_;
};

class InstallerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the installer's start-up (the dialog, modally); driver acts inside the modal run.
    void runInstaller(std::function<void(testing_support::TestFrontEnd&)> driver);
    // The transcript from the line that starts with first to the end.
    std::vector<std::string> transcriptFrom(const std::string& first);

    std::vector<std::string> rootFiles() const;
    std::filesystem::path inRoot(const std::string& name) const { return root / name; }
    static std::string readFile(const std::filesystem::path& path);
    static void writeFile(const std::filesystem::path& path, const std::string& content);

    std::filesystem::path root;
    testing_support::TestFrontEnd ui;
    Transcript transcript{ui};
    TranscribedFiles files{transcript};
    TranscribedClock clock{transcript};
    std::unique_ptr<RecordedStarts> processes;
};

// The payload files the build embedded, as the build left them.
struct PayloadFile {
    const char* typeName;
    uint16_t id;
    const char* hostPath;
    const char* finalName;  // in the root folder
};
extern const PayloadFile payloadFiles[3];

}  // namespace installer_tests
