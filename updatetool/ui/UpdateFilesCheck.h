// The Update command's check of the two update files, after they are opened and before the
// worker starts: a file that would stop the transfer halfway, or make the loader refuse a record,
// is refused with the text of a box for the user, so a receiver is never left in its loader with
// half a flash. A file that did not open is passed: the worker finds it and ends before sending.
#pragma once

#include <string>

#include "platform/File.h"

// "" when the loader image may be sent; otherwise the refusal's text. name: the file as opened.
std::wstring LoaderFileRefusal(const std::wstring& name, platform::FileHandle* file);

// "" when the firmware file may be sent; otherwise the refusal's text. Reads the file through its
// handle and puts it back at its first byte, where the transfer starts.
std::wstring FirmwareFileRefusal(const std::wstring& name, platform::FileHandle* file);
