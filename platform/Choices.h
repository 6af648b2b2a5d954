// SPDX-License-Identifier: GPL-2.0-or-later
// A question to the user answered by picking one of a few items: which serial port is the
// receiver's, whether ports that may belong to other devices may be opened.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Choices {
public:
    virtual ~Choices() = default;
    // Blocks until the user picked an item (its index) or declined (nothing). Asked on the
    // window thread; from another thread nothing is chosen.
    virtual std::optional<size_t> choose(const std::wstring& title, const std::wstring& text,
                                         const std::vector<std::wstring>& items) = 0;
};

}  // namespace platform
