// SPDX-License-Identifier: GPL-2.0-or-later
// Resources of the program's own executable: data the build put inside it, found by a type
// name and a numeric id, as the device finds the resources of its programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A found resource: its bytes stay valid for the whole run and are never written.
struct ResourceData {
    const uint8_t* bytes = nullptr;
    uint32_t sizeBytes = 0;  // 0 is a resource without content, not a missing one
};

class Resources {
public:
    virtual ~Resources() = default;
    // typeName is compared without regard to case ("Bin" finds "BIN"). Nothing when the
    // executable carries no resource of that type and id.
    virtual std::optional<ResourceData> find(const std::wstring& typeName, uint16_t id) = 0;
};

// One entry of the table the build places in the executable's section "program_resources"
// (see installer/ProgramResources.cmake): address-sized fields, type name in ASCII.
struct EmbeddedResource {
    const char* typeName;
    uintptr_t id;
    const uint8_t* begin;
    const uint8_t* end;
};

}  // namespace platform
