// SPDX-License-Identifier: GPL-2.0-or-later
// The receiver's port as found in an earlier run, kept in $XDG_CONFIG_HOME/ferrovane/port (or
// ~/.config/ferrovane/port): one line, the port's /dev/serial/by-id name when it has one. The
// folder and file are the user's own; a link, another owner's file or anything but a regular
// file is not read, and a write goes to a new file beside it that then replaces it whole.
#pragma once

#include <string>

namespace platform {

class RememberedPort {
public:
    // folder: where the file lives; by default the one named above.
    explicit RememberedPort(std::string folder = defaultFolder());

    // The path kept, or empty when there is none or the file is not sound.
    std::string read() const;
    // Keeps path; false with error set when it could not.
    bool write(const std::string& path, std::string& error) const;
    std::string file() const { return folder_ + "/port"; }

    static std::string defaultFolder();

private:
    std::string folder_;
};

}  // namespace platform
