#include "installer/ExtractPayload.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/DeviceNames.h"
#include "platform/Services.h"

namespace {

void reportNotInstalled(const std::wstring& tempName, const std::wstring& finalName, const std::string& why) {
    std::fprintf(stderr, "Quarlen: %s %s; %s is left as it was\n", platform::hostFilePath(tempName).c_str(),
                 why.c_str(), platform::hostFilePath(finalName).c_str());
}

}  // namespace

void ExtractPayload(const std::wstring& tempName, const std::wstring& finalName, const std::wstring& typeName,
                    uint16_t id) {
    std::optional<platform::ResourceData> payload = platform::resources().find(typeName, id);
    if (!payload) return;

    std::unique_ptr<platform::FileHandle> file = platform::files().create(tempName);
    if (!file) {
        reportNotInstalled(tempName, finalName, "could not be created");
        return;
    }
    uint32_t written = 0;
    bool wrote = file->write(payload->bytes, payload->sizeBytes, written);
    bool closed = file->close();
    file.reset();
    // A short temporary file would become a truncated loader or firmware that is flashed later.
    if (!wrote || written != payload->sizeBytes) {
        reportNotInstalled(tempName, finalName,
                           "took " + std::to_string(written) + " of " + std::to_string(payload->sizeBytes) + " bytes");
        return;
    }
    if (!closed) {
        reportNotInstalled(tempName, finalName, "could not be closed");
        return;
    }
    platform::files().copy(tempName, finalName);
}
