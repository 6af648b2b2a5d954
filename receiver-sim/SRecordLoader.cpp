// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/SRecordLoader.h"

#include <algorithm>

namespace sim {

// Clears only what belongs to one transfer: the partial line, record numbering (so refuseRecord
// counts from here), the rules' state, the refusal flag and the pending image; the accepted,
// acknowledged and refused totals run on across starts.
void SRecordLoader::start() {
    line_.clear();
    overlong_ = false;
    recordNumber_ = 0;
    rules_.start();
    refusedSinceStart_ = false;
    pending_.clear();
}

std::optional<SRecordLoader::Event> SRecordLoader::push(uint8_t byte) {
    if (byte != '\n') {
        if (line_.size() < MaxLine) {
            line_.push_back(static_cast<char>(byte));
        } else {
            overlong_ = true;
        }
        return std::nullopt;
    }
    std::string line;
    line.swap(line_);
    const bool overlong = overlong_;
    overlong_ = false;
    // A blank line, or one holding only the CR of a CR LF, takes no record number and gets no
    // answer.
    if (line.empty() || line == "\r") return std::nullopt;
    ++recordNumber_;
    if (overlong) return refuse("record longer than " + std::to_string(MaxLine) + " characters");
    return examine(line);
}

SRecordLoader::Event SRecordLoader::examine(const std::string& line) {
    // The count is of non-blank lines since start: refuseRecord 3 refuses the third line whatever
    // it holds, and 0 never matches.
    if (behaviour_.refuseRecord > 0 && recordNumber_ == static_cast<size_t>(behaviour_.refuseRecord)) {
        return refuse("refused by the fault knob");
    }
    // The rules every checker of the update files applies: what passes the check is taken here.
    const updatefiles::LoaderRecordRules::Verdict verdict = rules_.take(line);
    if (!verdict.taken()) return refuse(updatefiles::LoaderRecordRules::describe(verdict));
    const updatefiles::SRecord& record = verdict.record;
    if (record.isData()) {
        // A record without data holds nothing to flash: the image does not grow to its address.
        if (!record.data.empty()) {
            // Bytes between the old end and the record's address are filled with 0xFF, so the gap
            // reads as erased flash.
            if (pending_.size() < verdict.dataEnd) pending_.resize(static_cast<size_t>(verdict.dataEnd), 0xFF);
            std::copy(record.data.begin(), record.data.end(), pending_.begin() + record.address);
        }
        return acceptAnswered();
    }
    if (verdict.end) {
        // One refusal anywhere since start also refuses the end record, so the pending image is
        // never handed over as End.
        if (refusedSinceStart_) return refuse("end record after a refused record: nothing flashed");
        ++accepted_;
        Event event{Event::Kind::End, recordNumber_, "", ""};
        // Only S8 is answered; an S7 or S9 end event carries an empty reply.
        if (record.type == '8' && !behaviour_.neverAcknowledge) {
            event.reply = Accept;
            ++acknowledged_;
        }
        return event;
    }
    return acceptAnswered();  // S0 header, S5 count
}

SRecordLoader::Event SRecordLoader::acceptAnswered() {
    ++accepted_;
    Event event{Event::Kind::Accepted, recordNumber_, "", ""};
    if (!behaviour_.neverAcknowledge) {
        event.reply = Accept;
        ++acknowledged_;
    }
    return event;
}

SRecordLoader::Event SRecordLoader::refuse(std::string detail) {
    ++refused_;
    refusedSinceStart_ = true;
    Event event{Event::Kind::Refused, recordNumber_, "", std::move(detail)};
    // The refusal is counted and blocks the end record even when neverAcknowledge sends no reply.
    if (!behaviour_.neverAcknowledge) event.reply = behaviour_.longRefusal ? LongRefusal : ShortRefusal;
    return event;
}

}  // namespace sim
