// SPDX-License-Identifier: GPL-2.0-or-later
// The stand-in update files that the build makes when it is given no real images are for trying
// the programs with the simulated receiver alone: they carry a mark that no real image carries,
// and the simulated receiver announces itself with a line that no real receiver sends. The update
// tool sends a marked file only to a receiver that announced itself: a real module would run our
// loader and write generated data into its flash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace updatefiles {

// In the loader image's bytes, and in the firmware file's data.
constexpr std::string_view StandInMark = "FERROVANE STAND-IN: SIMULATED RECEIVER ONLY";

// The sentence the simulated receiver sends right before each of its version lines, as
// "$" + this + "*hh" CR LF. Its character at index 9 (of the line) is not 'V': no version reader
// takes it for a version line.
constexpr std::string_view SimulatedReceiverAnnouncement = "PSRFTXT,Simulated receiver: receiver-sim, not a real module";

bool carriesStandInMark(std::string_view bytes);
bool carriesStandInMark(const std::vector<uint8_t>& bytes);
// Writes the mark into image at `at`, growing the image when it is too short to hold it there.
void putStandInMark(std::vector<uint8_t>& image, size_t at);

}  // namespace updatefiles
