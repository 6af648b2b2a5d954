// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/LoaderUpload.h"

#include <cstdio>

namespace sim {

LoaderUpload::Result LoaderUpload::push(uint8_t byte) {
    switch (stage_) {
    case Stage::Header:
        // Until an 'S' arrives every byte is skipped.
        if (headerCount_ == 0 && byte != 'S') return Result::Pending;
        // A second byte that is not 0x00 restarts the search, and an 'S' there becomes the new
        // first byte: S S 00 takes the header from the second S.
        if (headerCount_ == 1 && byte != 0x00) {
            headerCount_ = 0;
            if (byte == 'S') header_[headerCount_++] = byte;
            return Result::Pending;
        }
        header_[headerCount_++] = byte;
        // The four length bytes are taken whatever their value.
        if (headerCount_ < 6) return Result::Pending;
        headerCount_ = 0;
        // Big-endian: 00 00 10 00 gives 4096.
        length_ = static_cast<uint32_t>(header_[2]) << 24 | static_cast<uint32_t>(header_[3]) << 16 |
                  static_cast<uint32_t>(header_[4]) << 8 | header_[5];
        // The size rule the file checks apply to the loader image before it is sent.
        switch (updatefiles::loaderSize(length_)) {
        case updatefiles::LoaderSize::Fits: break;
        // reject leaves length_ alone, so announcedLength still reports the refused value.
        case updatefiles::LoaderSize::Empty: return reject("announced length 0: no loader to run");
        case updatefiles::LoaderSize::TooLarge: {
            char text[96];
            std::snprintf(text, sizeof text, "announced length %u exceeds %u bytes", static_cast<unsigned>(length_),
                          static_cast<unsigned>(MaxImage));
            return reject(text);
        }
        }
        // image_ is cleared here, not at Complete, so a completed image stays readable until the
        // next accepted header, a reject or a reset.
        image_.clear();
        image_.reserve(length_);
        trailerCount_ = 0;
        stage_ = Stage::Image;
        return Result::HeaderTaken;
    case Stage::Image:
        image_.push_back(byte);
        // length_ is at least 1 here, so the image stage always takes at least one byte.
        if (image_.size() == length_) stage_ = Stage::Trailer;
        return Result::Pending;
    case Stage::Trailer:
        trailer_[trailerCount_++] = byte;
        if (trailerCount_ < 4) return Result::Pending;
        // A single nonzero trailer byte rejects the whole upload and drops its image.
        if (trailer_[0] || trailer_[1] || trailer_[2] || trailer_[3]) {
            char text[96];
            std::snprintf(text, sizeof text, "trailer %02X %02X %02X %02X is not 4 zero bytes", trailer_[0],
                          trailer_[1], trailer_[2], trailer_[3]);
            return reject(text);
        }
        stage_ = Stage::Header;
        return Result::Complete;
    }
    return Result::Pending;
}

// Unlike reject, also clears the reason and the announced length.
void LoaderUpload::reset() {
    stage_ = Stage::Header;
    headerCount_ = 0;
    trailerCount_ = 0;
    length_ = 0;
    image_.clear();
    reason_.clear();
}

LoaderUpload::Result LoaderUpload::reject(std::string reason) {
    reason_ = std::move(reason);
    stage_ = Stage::Header;
    headerCount_ = 0;
    trailerCount_ = 0;
    image_.clear();
    return Result::Rejected;
}

}  // namespace sim
