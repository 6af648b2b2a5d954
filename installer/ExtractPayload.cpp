// SPDX-License-Identifier: GPL-2.0-or-later
#include "installer/ExtractPayload.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/DeviceNames.h"
#include "platform/MessageBox.h"
#include "platform/Services.h"
#include "platform/ui/CWinApp.h"

namespace {

// One line on standard error for whoever runs the installer, and a box for whoever watches it.
void reportNotInstalled(const std::string& sentence) {
    std::fprintf(stderr, "Quarlen: %s\n", sentence.c_str());
    CWinApp* app = CWinApp::current();
    ::MessageBox(app ? app->mainWindow : nullptr, L"writefile fail!", L"Error");
}

// The temporary file did not take the payload: the final file was not touched.
void reportTemporaryFailure(const std::wstring& tempName, const std::string& why, const std::wstring& finalName) {
    reportNotInstalled(platform::hostFilePath(tempName) + " " + why + "; " + platform::hostFilePath(finalName) +
                       " is left as it was");
}

std::string failure(const platform::Files& files, const char* otherwise) {
    std::string why = files.lastFailure();
    return why.empty() ? otherwise : why;
}

}  // namespace

void ExtractPayload(const std::wstring& tempName, const std::wstring& finalName, const std::wstring& typeName,
                    uint16_t id) {
    std::optional<platform::ResourceData> payload = platform::resources().find(typeName, id);
    if (!payload) return;

    platform::Files& files = platform::files();
    std::unique_ptr<platform::FileHandle> file = files.create(tempName);
    if (!file) {
        reportTemporaryFailure(tempName, failure(files, "could not be created"), finalName);
        return;
    }
    uint32_t written = 0;
    bool wrote = file->write(payload->bytes, payload->sizeBytes, written);
    bool closed = file->close();
    file.reset();
    // A short temporary file would become a truncated loader or firmware that is flashed later.
    if (!wrote || written != payload->sizeBytes) {
        reportTemporaryFailure(
            tempName, "took " + std::to_string(written) + " of " + std::to_string(payload->sizeBytes) + " bytes",
            finalName);
        return;
    }
    if (!closed) {
        reportTemporaryFailure(tempName, "could not be closed", finalName);
        return;
    }
    if (!files.copy(tempName, finalName))
        reportNotInstalled(platform::hostFilePath(finalName) + " " + failure(files, "could not be replaced") +
                           "; it is left as it was");
}
