// Writes one payload of the executable's resources to its final file in the root folder.
#pragma once

#include <cstdint>
#include <string>

// Looks up the resource (typeName without regard to case, id), writes it to tempName and
// copies that onto finalName. A missing resource writes nothing. The copy happens only when
// the temporary file was created, written whole and closed; otherwise finalName is left as it
// was and one line on standard error says why.
void ExtractPayload(const std::wstring& tempName, const std::wstring& finalName, const std::wstring& typeName,
                    uint16_t id);
