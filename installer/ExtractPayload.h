// SPDX-License-Identifier: GPL-2.0-or-later
// Writes one payload of the executable's resources to its final file in the root folder.
#pragma once

#include <cstdint>
#include <string>

// Looks up the resource (typeName without regard to case, id), writes it to tempName and
// copies what was written there onto finalName. A missing resource writes nothing. The copy
// happens only when the temporary file was created, written whole and closed. A payload that
// does not reach finalName leaves it as it was, with one line on standard error that says why
// and the box "writefile fail!" owned by the application's main window.
void ExtractPayload(const std::wstring& tempName, const std::wstring& finalName, const std::wstring& typeName,
                    uint16_t id);
