// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/Flash.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "receiver-sim/Crc32.h"
#include "updatefiles/VersionMarker.h"

namespace sim {

// A missing or unopenable file leaves an empty image with holdsImage false and no loadProblem;
// only a failed read sets loadProblem, and then the partly read bytes are dropped.
Flash::Flash(std::string file) : file_(std::move(file)) {
    if (!file_.empty()) {
        std::ifstream in(file_, std::ios::binary);
        if (in) {
            image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in.bad()) {
                loadProblem_ = "cannot read flash file " + file_;
                image_.clear();
            } else {
                holdsImage_ = true;
            }
        }
    }
    // Runs even for an empty image, so crc and versionMarker always describe image_; with no bytes
    // update's loop never runs and the CRC stays 0.
    derive();
}

namespace {

std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

// With an empty file name only the in-memory image changes; every failure return comes before
// image_ is touched.
std::string Flash::commit(std::vector<uint8_t> image) {
    if (!file_.empty()) {
        // Write beside the file and rename, so a reader never sees half an image.
        const std::string temp = file_ + ".tmp";
        std::FILE* out = std::fopen(temp.c_str(), "wb");
        if (!out) return failure("cannot create", temp);
        const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
        // The message is built before fclose, which could change errno.
        const std::string writeProblem = written ? "" : failure("cannot write", temp);
        if (std::fclose(out) != 0 && written) {
            std::remove(temp.c_str());
            return failure("cannot write", temp);
        }
        if (!written) {
            std::remove(temp.c_str());
            return writeProblem;
        }
        if (std::rename(temp.c_str(), file_.c_str()) != 0) {
            // Built before remove so the message carries rename's errno.
            const std::string problem = failure("cannot replace", file_);
            std::remove(temp.c_str());
            return problem;
        }
    }
    image_ = std::move(image);
    holdsImage_ = true;
    derive();
    return "";
}

std::string Flash::checkWritable(const std::string& file) {
    const std::string temp = file + ".tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return failure("cannot create", temp);
    // Creating and removing the temporary file tests that its folder takes new files.
    std::fclose(out);
    std::remove(temp.c_str());
    // The rename needs the file itself to be replaceable: not a folder.
    std::FILE* existing = std::fopen(file.c_str(), "rb");
    if (existing) {
        // On systems where a folder opens for reading, the first read fails with an error; an
        // empty regular file gives EOF without one, so it is not taken for a folder.
        const bool isFolder = std::fgetc(existing) == EOF && std::ferror(existing);
        std::fclose(existing);
        if (isFolder) return file + " is not a file";
    }
    return "";
}

void Flash::derive() {
    crc_ = Crc32::of(image_);
    marker_ = updatefiles::findVersionMarker(image_);
}

}  // namespace sim
