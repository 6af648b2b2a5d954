// SPDX-License-Identifier: GPL-2.0-or-later
// Resources as the table that the build linked into the executable's "program_resources"
// section; the linker marks where the section starts and stops.
#include <cwctype>

#include "platform/posix/HostServices.h"

// Weak: a program built without resources has no such section, and both are then null.
extern "C" {
extern const platform::EmbeddedResource __start_program_resources[] __attribute__((weak));
extern const platform::EmbeddedResource __stop_program_resources[] __attribute__((weak));
}

namespace platform {

namespace {

bool sameTypeName(const std::wstring& asked, const char* stored) {
    size_t i = 0;
    for (; i < asked.size(); ++i) {
        auto c = static_cast<unsigned char>(stored[i]);
        if (c == 0 || std::towupper(asked[i]) != std::towupper(static_cast<wint_t>(c))) return false;
    }
    return stored[i] == 0;
}

class ExecutableResources : public Resources {
public:
    std::optional<ResourceData> find(const std::wstring& typeName, uint16_t id) override {
        const EmbeddedResource* first = __start_program_resources;
        const EmbeddedResource* last = __stop_program_resources;
        if (first == nullptr || last == nullptr) return std::nullopt;
        for (const EmbeddedResource* entry = first; entry != last; ++entry) {
            if (entry->id != id || !sameTypeName(typeName, entry->typeName)) continue;
            return ResourceData{entry->begin, static_cast<uint32_t>(entry->end - entry->begin)};
        }
        return std::nullopt;
    }
};

}  // namespace

Resources& hostResources() {
    static ExecutableResources resources;
    return resources;
}

}  // namespace platform
