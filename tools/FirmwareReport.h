// SPDX-License-Identifier: GPL-2.0-or-later
// The lines ferrovane-checkfiles prints for the findings of the firmware file's check
// (updatefiles::FirmwareFileCheck): one per problem, at most ShownPerKind of each kind, then one
// line per kind that counts the rest. Bytes from the file are quoted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "updatefiles/FirmwareFileCheck.h"

namespace checkfiles {

// An address or a size as eight upper-case hex digits.
std::string hex8(uint64_t value);

class FirmwareReport {
public:
    static constexpr size_t ShownPerKind = 5;

    explicit FirmwareReport(const updatefiles::FirmwareFileCheck& check);

    // "line N: what", in line order; the note on text after the end record starts "note: ".
    const std::vector<std::string>& lines() const { return lines_; }
    // "N more lines that ... (the last is line M)", one per kind with more than ShownPerKind.
    const std::vector<std::string>& more() const { return more_; }

    // The text of one finding, without its line number.
    static std::string text(const updatefiles::FirmwareFileCheck::Finding& finding);

private:
    std::vector<std::string> lines_;
    std::vector<std::string> more_;
};

}  // namespace checkfiles
