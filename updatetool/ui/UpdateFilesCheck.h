// SPDX-License-Identifier: GPL-2.0-or-later
// The Update command's use of the update files' rules (updatefiles/): both files are taken whole
// when Update is pressed and checked by the rules the receiver's side applies; the worker sends
// the bytes taken, whatever happens to the files meanwhile. What is refused gets the text of a
// box for the user, so a receiver is never left in its loader with half a flash, and never sent
// the stand-ins unless it is the simulated one. A file that is not there is passed on as not
// opened: the worker finds it and ends before sending.
#pragma once

#include <memory>
#include <string>

#include "platform/File.h"

struct UpdateFiles {
    std::unique_ptr<platform::FileHandle> loader;    // null: not opened
    std::unique_ptr<platform::FileHandle> firmware;  // null: not opened
    std::wstring refusal;                            // not empty: the box's text; send nothing
    bool loaderStandIn = false;                      // the file carries the stand-in mark
    bool firmwareStandIn = false;
};

// Takes both files by their device names (the loader first) and checks what was taken.
UpdateFiles TakeUpdateFiles(const std::wstring& loaderName, const std::wstring& firmwareName);

// The box's text when a stand-in would go to a receiver not recognised as the simulated one.
std::wstring StandInRefusal(const UpdateFiles& files, const std::wstring& loaderName,
                            const std::wstring& firmwareName);
