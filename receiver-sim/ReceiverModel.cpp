// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/ReceiverModel.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "receiver-sim/Crc32.h"
#include "receiver-sim/Nmea.h"
#include "receiver-sim/SirfOutput.h"
#include "receiver-sim/TraceFormatter.h"
#include "updatefiles/StandIn.h"

namespace sim {

namespace {

// The rate of both loader modes: used when power-up starts in one of them, when boot mode takes
// the 0x53 0x02 payload, and when a complete upload starts the loader.
constexpr uint32_t LoaderBaud = 115200;

// The version line of a real receiver of this family, as one printed it: with realBanner the
// simulated receiver poses as that one.
const char* const RealBannerVersion = "PSRFTXT,Version:GSW3.2.2_3.1.00.12-SDK003P1.01a";

// The only rates that $PSRF100, SiRF 0x81 and SiRF 0x86 accept; any other rate makes the NMEA
// sentence ignored and the binary message refused.
bool knownRate(uint32_t baud) {
    switch (baud) {
    case 1200: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600: case 115200: return true;
    default: return false;
    }
}

// Accepts only a whole unsigned decimal field: "4800" gives 4800, while "4800x", " 4800", "-1", ""
// and values past uint32_t give nullopt.
std::optional<uint32_t> number(const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return value;
}

// Replaces control bytes, non-ASCII bytes and any of - * , $ with '.', so the configured version
// can neither add an NMEA field, checksum or sentence start, nor a second '-' where version and
// build are joined: "1.0-beta" becomes "1.0.beta". An empty result becomes "0".
std::string fitForVersionLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool bad = static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E ||
                         std::strchr("-*,$", c) != nullptr;
        out.push_back(bad ? '.' : c);
    }
    return out.empty() ? std::string("0") : out;
}

}  // namespace

// The initial version is cleaned once here. The input and the transmitter get the same pacing, so
// both directions are timed alike.
ReceiverModel::ReceiverModel(const Options& options)
    : options_(options),
      initialVersion_(fitForVersionLine(options.initialVersion)),
      flash_(options.flashFile),
      loader_(LoaderBehaviour{options.faults.neverAcknowledge, options.faults.refuseRecord, options.faults.longRefusal}),
      input_(options.pacing),
      transmitter_(options.pacing) {
    // These knobs are set once for the model's life; later entries into NMEA only replace the
    // periods, so the knobs survive restarts.
    nmeaOut_.setGarbage(options.faults.garbageBetweenLines);
    nmeaOut_.setLongLines(options.faults.longLines);
}

// ---- time ----

uint64_t ReceiverModel::enter(uint64_t nowNs) {
    // The first call of any time-taking method powers the receiver up at that moment, which
    // becomes the origin of its UTC clock and of hang-up times.
    if (!started_) powerUp(nowNs);
    // Time never runs backwards: an earlier nowNs is raised to the time already reached, and
    // callers go on with the returned value.
    nowNs = std::max(nowNs, nowNs_);
    runUntil(nowNs);
    return nowNs;
}

void ReceiverModel::advanceToNs(uint64_t nowNs) { enter(nowNs); }

void ReceiverModel::powerUp(uint64_t nowNs) {
    started_ = true;
    originNs_ = nowNs;
    nowNs_ = nowNs;
    // startState is matched against Mode's numeric values; any value that is no Mode starts in
    // NMEA.
    switch (options_.startState) {
    case static_cast<uint32_t>(Mode::SirfBinary): mode_ = Mode::SirfBinary; baud_ = options_.startBinaryBaud; break;
    case static_cast<uint32_t>(Mode::BootMode): mode_ = Mode::BootMode; baud_ = options_.startBinaryBaud; break;
    case static_cast<uint32_t>(Mode::LoaderUpload): mode_ = Mode::LoaderUpload; baud_ = LoaderBaud; break;
    case static_cast<uint32_t>(Mode::LoaderRunning): mode_ = Mode::LoaderRunning; baud_ = LoaderBaud; break;
    default: mode_ = Mode::Nmea; baud_ = options_.startNmeaBaud; break;
    }
    char text[200];
    std::snprintf(text, sizeof text, "power-up in %s %u; flash %s, version %s-%s", modeName(mode_),
                  static_cast<unsigned>(baud_), flash_.holdsImage() ? "holds an image" : "empty",
                  reportedVersion().c_str(), reportedBuild().c_str());
    note(nowNs, text);
    if (!flash_.loadProblem().empty()) note(nowNs, flash_.loadProblem());
    // NMEA output begins at once, so tick 0 at power-up already carries the version line; binary
    // output begins a second later; boot and upload modes wait for input only.
    switch (mode_) {
    case Mode::Nmea: enterNmea(nowNs, baud_, NmeaPeriods{}, nowNs); break;
    case Mode::SirfBinary: enterSirfBinary(nowNs, baud_); break;
    case Mode::LoaderRunning: loader_.start(); break;
    case Mode::BootMode:
    case Mode::LoaderUpload: break;
    }
}

// Runs every restart, tick and input arrival due at or before nowNs, earliest first. At equal
// times a restart goes before an input byte, and an input byte before a tick.
void ReceiverModel::runUntil(uint64_t nowNs) {
    constexpr uint64_t never = UINT64_MAX;
    for (;;) {
        const uint64_t restartAt = restart_ != Restart::None ? restartAtNs_ : never;
        uint64_t tickAt = nextTickNs_ ? *nextTickNs_ : never;
        const uint64_t inputAt = input_.nextArrivalNs().value_or(never);
        const uint64_t next = std::min({restartAt, tickAt, inputAt});
        if (next > nowNs) break;
        // What reached the host before this event is the host's before anything the event sends.
        deliverArrived(next);
        if (restartAt == next) {
            completeRestart(restartAt);
        } else if (inputAt == next) {
            arrive(*input_.takeOne(next));
        } else {
            // Nobody listens: skip whole seconds of output that would only be lost.
            if (!hostOpen_ && nowNs - tickAt > 10'000 * NsPerMs) {
                const uint64_t skip = (nowNs - tickAt) / (1000 * NsPerMs) - 5;
                tickIndex_ += skip;
                *nextTickNs_ += skip * 1000 * NsPerMs;
                tickAt = *nextTickNs_;
            }
            tick(tickAt);
        }
    }
    nowNs_ = nowNs;
    deliverArrived(nowNs);
}

// Bytes of the receiver that have reached the line by nowNs. With the port closed they are counted
// as lost; otherwise they pass from the receiver's rate to the host's through garbleOut_, and any
// shortfall counts as lost.
void ReceiverModel::deliverArrived(uint64_t nowNs) {
    for (const Transmitter::Run& run : transmitter_.takeArrived(nowNs)) {
        if (!hostOpen_) {
            lost_ += run.bytes.size();
            continue;
        }
        std::vector<uint8_t> received;
        garbleOut_.pass(run.bytes.data(), run.bytes.size(), run.baud, lastHostBaud_, received);
        lost_ += run.bytes.size() > received.size() ? run.bytes.size() - received.size() : 0;
        // The trace shows what the host gets, at the host's rate, not what the receiver sent.
        trace_.record(false, lastHostBaud_, received.data(), received.size(), run.arrivalNs / NsPerMs);
        hostQueue_.insert(hostQueue_.end(), received.begin(), received.end());
    }
    // Keeps only the newest HostQueueBytes bytes for the host; the dropped oldest ones count as
    // lost.
    if (hostQueue_.size() > HostQueueBytes) {
        lost_ += hostQueue_.size() - HostQueueBytes;
        hostQueue_.erase(hostQueue_.begin(), hostQueue_.end() - static_cast<std::ptrdiff_t>(HostQueueBytes));
    }
}

void ReceiverModel::arrive(const Transmitter::Byte& byte) {
    const uint64_t atNs = byte.arrivalNs;
    // Every arriving byte is traced, even one the restarting receiver does not hear.
    trace_.record(true, byte.baud, &byte.value, 1, atNs / NsPerMs);
    if (restart_ != Restart::None) return;  // deaf while it restarts
    if (byte.baud == baud_) {
        take(byte.value, atNs);
        return;
    }
    std::vector<uint8_t> garbled;
    // At differing rates one host byte may turn into no byte or several; each is taken in turn.
    garbleIn_.pass(&byte.value, 1, byte.baud, baud_, garbled);
    for (uint8_t b : garbled) {
        // A byte that begins a restart makes the receiver deaf to the rest of the garbled bytes.
        if (restart_ != Restart::None) break;
        take(b, atNs);
    }
}

// Tells nextActivityNs which input bytes can make the receiver act. NMEA lines end only at a
// newline, binary and boot-mode input only at a byte of 0xB3, while every byte of an upload counts
// towards its length.
bool ReceiverModel::mayAct(uint8_t byte) const {
    switch (mode_) {
    case Mode::Nmea:
    case Mode::LoaderRunning: return byte == '\n';
    case Mode::SirfBinary:
    case Mode::BootMode: return byte == 0xB3;
    case Mode::LoaderUpload: return true;  // its end is a count, not a byte value
    }
    return true;
}

void ReceiverModel::tick(uint64_t atNs) {
    if (mode_ == Mode::Nmea) {
        // The version line comes with tick 0 and every VersionEverySeconds ticks after it, unless
        // the knob drops it.
        const bool versionDue = !options_.faults.noVersionLine && tickIndex_ % VersionEverySeconds == 0;
        // Announced right before each version line: the update tool sends the stand-in files to no other receiver.
        send(nmeaOut_.second(tickIndex_, (atNs - originNs_) / (1000 * NsPerMs),
                             versionDue ? announcementLine() : std::string(), versionDue ? versionLine() : std::string()),
             atNs);
    } else if (mode_ == Mode::SirfBinary) {
        // Whole seconds since power-up, so the binary output and the NMEA sentences tell the same
        // UTC time.
        const int64_t utc = NmeaOutput::unixSecondsAt((atNs - originNs_) / (1000 * NsPerMs));
        std::vector<uint8_t> second = SirfOutput::navigationData(utc);
        const std::vector<uint8_t> geodetic = SirfOutput::geodeticData(utc);
        second.insert(second.end(), geodetic.begin(), geodetic.end());
        send(second, atNs);
    }
    ++tickIndex_;
    // The next tick counts from this tick's time, not from now, so the one-second ticks do not
    // drift.
    nextTickNs_ = atNs + 1000 * NsPerMs;
}

// Dropping the tick schedule keeps the receiver silent, and arrive ignores input while restart_ is
// set; runUntil ends the restart at restartAtNs_.
void ReceiverModel::beginRestart(uint64_t nowNs, uint64_t delayMs, Restart what, const std::string& why) {
    restart_ = what;
    restartAtNs_ = nowNs + delayMs * NsPerMs;
    nextTickNs_.reset();
    note(nowNs, why + "; silent for " + std::to_string(delayMs) + " ms");
}

// A navigation restart comes back in NMEA at 4800 with the power-up periods and outputs at once; a
// firmware start comes back in SiRF binary at the firmwareBaud knob's rate.
void ReceiverModel::completeRestart(uint64_t atNs) {
    const Restart what = restart_;
    restart_ = Restart::None;
    if (what == Restart::PowerUpNmea) {
        note(atNs, "restarted");
        enterNmea(atNs, 4800, NmeaPeriods{}, atNs);
    } else if (what == Restart::FirmwareStart) {
        note(atNs, "firmware runs, version " + reportedVersion() + "-" + reportedBuild());
        enterSirfBinary(atNs, options_.faults.firmwareBaud);
    }
}

// ---- host side ----

void ReceiverModel::hostWriteNs(const uint8_t* data, size_t count, uint32_t hostBaud, uint64_t nowNs) {
    // Set before enter, so a power-up caused by this first call already knows the host's rate.
    if (lastHostBaud_ == 0) lastHostBaud_ = hostBaud;  // the first rate a host tells is its rate from the start
    // Events due up to now run before the new bytes are queued, so these bytes cannot reach any
    // earlier event.
    nowNs = enter(nowNs);
    noteHostRate(hostBaud, nowNs);
    // The bytes are paced at the rate the host's port has now.
    input_.send(data, count, hostBaud, nowNs);
    runUntil(nowNs);  // without pacing the bytes arrive now
}

size_t ReceiverModel::hostReadNs(uint8_t* buffer, size_t max, uint32_t hostBaud, uint64_t nowNs) {
    if (lastHostBaud_ == 0) lastHostBaud_ = hostBaud;
    nowNs = enter(nowNs);
    noteHostRate(hostBaud, nowNs);
    // With the port closed the host reads nothing; the queue has already been emptied into lost.
    if (!hostOpen_) return 0;
    const size_t n = std::min(max, hostQueue_.size());
    std::copy_n(hostQueue_.begin(), n, buffer);
    hostQueue_.erase(hostQueue_.begin(), hostQueue_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

// A repeated state is a no-op. Closing moves whatever the host had not read yet into lost.
void ReceiverModel::setHostPortOpenNs(bool open, uint64_t nowNs) {
    nowNs = enter(nowNs);
    if (open == hostOpen_) return;
    hostOpen_ = open;
    if (!open) {
        lost_ += hostQueue_.size();
        hostQueue_.clear();
    }
    note(nowNs, open ? "host port opened" : "host port closed");
}

void ReceiverModel::noteHostRate(uint32_t hostBaud, uint64_t nowNs) {
    // Notes only the first rate and each later change.
    if (hostBaud == lastHostBaud_ && hostRateNoted_) return;
    char text[96];
    if (!hostRateNoted_) {
        std::snprintf(text, sizeof text, "host rate %u", static_cast<unsigned>(hostBaud));
    } else {
        std::snprintf(text, sizeof text, "host rate %u -> %u", static_cast<unsigned>(lastHostBaud_),
                      static_cast<unsigned>(hostBaud));
    }
    lastHostBaud_ = hostBaud;
    hostRateNoted_ = true;
    note(nowNs, text);
}

// Milliseconds become nanoseconds, so both forms go through enter and keep the clock monotonic.
void ReceiverModel::noteHostEvent(const std::string& text, uint64_t nowMs) { noteHostEventNs(text, nowMs * NsPerMs); }
void ReceiverModel::noteHostEventNs(const std::string& text, uint64_t nowNs) { note(enter(nowNs), text); }

// ---- receiver side ----

void ReceiverModel::take(uint8_t byte, uint64_t nowNs) {
    // A byte goes to the parser of the current mode only; the mode's parser holds any partial
    // line, frame or upload.
    switch (mode_) {
    case Mode::Nmea:
        if (auto sentence = nmeaIn_.push(byte)) handleSentence(*sentence, nowNs);
        break;
    case Mode::SirfBinary:
    case Mode::BootMode: {
        const Mode before = mode_;
        auto payload = sirfIn_.push(byte);
        // One byte can complete more than one payload. The loop stops at a mode change or a
        // restart, so no payload is handled under the rules of a mode it was not sent in.
        while (payload && mode_ == before && restart_ == Restart::None) {
            handlePayload(*payload, nowNs);
            if (mode_ != before) break;
            payload = sirfIn_.next();
        }
        break;
    }
    case Mode::LoaderUpload:
        handleUpload(upload_.push(byte), nowNs);
        break;
    case Mode::LoaderRunning:
        if (auto event = loader_.push(byte)) handleLoaderEvent(*event, nowNs);
        break;
    }
}

void ReceiverModel::handleSentence(const nmea::Sentence& s, uint64_t nowNs) {
    const auto& f = s.fields;
    if (s.address == "PSRF100" && f.size() >= 5) {
        const auto protocol = number(f[0]), baud = number(f[1]);
        // Fields are protocol, rate, data bits, stop bits and parity: "$PSRF100,0,9600,8,1,0"
        // switches to SiRF binary at 9600, while protocol 1 keeps NMEA with its periods and
        // changes only the rate.
        if (protocol && baud && knownRate(*baud) && f[2] == "8" && f[3] == "1" && f[4] == "0") {
            if (*protocol == 0) {
                enterSirfBinary(nowNs, *baud);
                return;
            }
            if (*protocol == 1) {
                setMode(Mode::Nmea, *baud, nowNs);
                return;
            }
        }
    } else if (s.address == "PSRF103" && f.size() >= 4) {
        const auto message = number(f[0]), how = number(f[1]), rate = number(f[2]);
        if (message && how && rate) {
            // Mode 0 sets a period, with the rate clamped to 255, so "300" gives 255 s. An unknown
            // message number falls through to the "ignored" note.
            if (*how == 0 && nmeaOut_.setPeriod(static_cast<int>(*message), static_cast<uint8_t>(std::min(*rate, 255u)))) {
                note(nowNs, "NMEA message " + f[0] + " every " + f[2] + " s");
                return;
            }
            // Mode 1 is a query: one sentence at once, at the current rate.
            if (*how == 1) {
                const std::string text = nmeaOut_.one(static_cast<int>(*message), (nowNs - originNs_) / (1000 * NsPerMs));
                if (!text.empty()) {
                    send(text, nowNs);
                    return;
                }
            }
        }
    } else if (s.address == "PSRF101" && f.size() >= 8) {
        beginRestart(nowNs, RestartSilenceMs, Restart::PowerUpNmea, "navigation initialisation ($PSRF101): restart");
        return;
    }
    // Every sentence not handled above, or one with too few or bad fields, is only noted.
    note(nowNs, "NMEA sentence $" + s.address + " ignored");
}

void ReceiverModel::handlePayload(const std::vector<uint8_t>& p, uint64_t nowNs) {
    char text[96];
    if (mode_ == Mode::SirfBinary) {
        handleSirfMessage(p, nowNs);
        return;
    }
    // In boot mode only the payload 0x53 0x02 does something: it resets the upload parser and
    // moves to the loader upload at LoaderBaud.
    if (mode_ == Mode::BootMode && p.size() == 2 && p[0] == 0x53 && p[1] == 0x02) {
        upload_.reset();
        setMode(Mode::LoaderUpload, LoaderBaud, nowNs);
        return;
    }
    std::snprintf(text, sizeof text, "SiRF message 0x%02X (%zu bytes) ignored in %s", p[0], p.size(), modeName(mode_));
    note(nowNs, text);
}

// Each message is acknowledged (11) or refused (12) at the rate it came at, before what it
// changes; but the two that leave the binary protocol at once: the switch to NMEA and the flash
// update (boot code).
void ReceiverModel::handleSirfMessage(const std::vector<uint8_t>& p, uint64_t nowNs) {
    const uint8_t id = p[0];
    if (id == 0x94) {
        // Leaves without an acknowledgement and keeps the current rate.
        setMode(Mode::BootMode, baud_, nowNs);
        return;
    }
    if (id == 0x81 && p.size() == 24) {
        // The rate is big-endian in the last two bytes: 0x12 0xC0 gives 4800. The periods come
        // from the odd bytes 2 to 12 and byte 18.
        const uint32_t rate = static_cast<uint32_t>(p[22]) << 8 | p[23];
        if (options_.faults.noReturnToNmea) {
            note(nowNs, "switch to NMEA (0x81) ignored: fault knob");
            return;
        }
        if (knownRate(rate)) {
            NmeaPeriods periods;
            periods.gga = p[2];
            periods.gll = p[4];
            periods.gsa = p[6];
            periods.gsv = p[8];
            periods.rmc = p[10];
            periods.vtg = p[12];
            periods.zda = p[18];
            // The first NMEA second comes NmeaAfterSwitchMs after the switch, and the tick index
            // restarts at 0.
            enterNmea(nowNs, rate, periods, nowNs + NmeaAfterSwitchMs * NsPerMs);
            // Set only on the first return; the clamp keeps nowNs plus the delay from overflowing.
            if (options_.faults.quietAfterReturnMs != 0 && !quietFromNs_) {
                const uint64_t ms = options_.faults.quietAfterReturnMs;
                quietFromNs_ = nowNs + std::min(ms, (UINT64_MAX - nowNs) / NsPerMs) * NsPerMs;
                note(nowNs, "silent for good in " + std::to_string(ms) + " ms: fault knob");
            }
            return;
        }
    } else if (id == 0x84) {
        send(SirfOutput::acknowledgement(id), nowNs);
        send(SirfOutput::softwareVersion(reportedVersion() + "-" + reportedBuild()), nowNs);
        note(nowNs, "software version polled (0x84)");
        return;
    } else if (id == 0x86 && p.size() == 9) {
        // A four-byte big-endian rate followed by 8 data bits, 1 stop bit and no parity.
        const uint32_t rate = static_cast<uint32_t>(p[1]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 8 | p[4];
        if (knownRate(rate) && p[5] == 8 && p[6] == 1 && p[7] == 0) {
            // The acknowledgement is queued before setMode, so it goes out at the old rate.
            send(SirfOutput::acknowledgement(id), nowNs);
            setMode(Mode::SirfBinary, rate, nowNs);
            return;
        }
    }
    // Everything else is refused, an unknown id as well as a 0x81 or 0x86 with a bad length, rate
    // or framing.
    send(SirfOutput::refusal(id), nowNs);
    char text[96];
    std::snprintf(text, sizeof text, "SiRF message 0x%02X (%zu bytes) refused", id, p.size());
    note(nowNs, text);
}

void ReceiverModel::handleUpload(LoaderUpload::Result result, uint64_t nowNs) {
    char text[160];
    switch (result) {
    case LoaderUpload::Result::Pending:
        return;
    case LoaderUpload::Result::HeaderTaken:
        std::snprintf(text, sizeof text, "loader upload header: %u bytes follow",
                      static_cast<unsigned>(upload_.announcedLength()));
        note(nowNs, text);
        return;
    // A rejected upload keeps the upload mode, and the reason stays readable until the next
    // complete upload.
    case LoaderUpload::Result::Rejected:
        uploadProblem_ = upload_.rejectReason();
        note(nowNs, "loader upload rejected: " + uploadProblem_);
        return;
    case LoaderUpload::Result::Complete:
        loaderImage_ = upload_.image();
        ++uploads_;
        uploadProblem_.clear();
        std::snprintf(text, sizeof text, "loader image received: %zu bytes, CRC-32 %s; the loader runs",
                      loaderImage_.size(), Crc32::hex(Crc32::of(loaderImage_)).c_str());
        note(nowNs, text);
        loader_.start();
        setMode(Mode::LoaderRunning, LoaderBaud, nowNs);
        return;
    }
}

void ReceiverModel::handleLoaderEvent(const SRecordLoader::Event& event, uint64_t nowNs) {
    if (!event.reply.empty()) {
        // With the garbage knob, junk bytes come before each loader reply, as they do between NMEA
        // sentences.
        send(options_.faults.garbageBetweenLines ? junk_.next() + event.reply : event.reply, nowNs);
    }
    if (event.kind == SRecordLoader::Event::Kind::Refused) {
        note(nowNs, "record " + std::to_string(event.record) + " refused: " + event.detail);
    } else if (event.kind == SRecordLoader::Event::Kind::End) {
        const std::string problem = flash_.commit(loader_.takeImage());
        char text[200];
        if (problem.empty()) {
            ++commits_;
            std::snprintf(text, sizeof text, "end record %zu: flash committed, %zu bytes, version %s-%s", event.record,
                          flash_.image().size(), reportedVersion().c_str(), reportedBuild().c_str());
            note(nowNs, text);
        } else {
            // The flash keeps what it had: the firmware that boots reports the old version.
            std::snprintf(text, sizeof text, "end record %zu: flash commit failed, image kept at version %s-%s: ",
                          event.record, reportedVersion().c_str(), reportedBuild().c_str());
            error(nowNs, text + problem);
        }
        // The firmware boots whether or not the commit worked; it reports whatever version the
        // flash then holds.
        beginRestart(nowNs, FirmwareBootMs, Restart::FirmwareStart, "firmware boots");
    }
}

void ReceiverModel::setMode(Mode mode, uint32_t baud, uint64_t atNs) {
    // Nothing to note when neither mode nor rate changes. Modes other than NMEA and SiRF binary
    // put out no seconds, so their tick schedule is dropped.
    if (mode == mode_ && baud == baud_) return;
    char text[128];
    std::snprintf(text, sizeof text, "receiver %s %u -> %s %u", modeName(mode_), static_cast<unsigned>(baud_),
                  modeName(mode), static_cast<unsigned>(baud));
    note(atNs, text);
    mode_ = mode;
    baud_ = baud;
    if (mode != Mode::Nmea && mode != Mode::SirfBinary) nextTickNs_.reset();
}

void ReceiverModel::enterNmea(uint64_t atNs, uint32_t baud, const NmeaPeriods& periods, uint64_t firstOutputNs) {
    setMode(Mode::Nmea, baud, atNs);
    nmeaOut_.periods() = periods;
    nmeaIn_.reset();
    // The tick index restarts at 0, so the first second in NMEA carries the version line again.
    tickIndex_ = 0;
    nextTickNs_ = firstOutputNs;
}

void ReceiverModel::enterSirfBinary(uint64_t atNs, uint32_t baud) {
    setMode(Mode::SirfBinary, baud, atNs);
    sirfIn_.reset();
    tickIndex_ = 0;
    nextTickNs_ = atNs + 1000 * NsPerMs;
}

void ReceiverModel::send(const std::string& text, uint64_t atNs) {
    send(std::vector<uint8_t>(text.begin(), text.end()), atNs);
}

void ReceiverModel::send(const std::vector<uint8_t>& bytes, uint64_t atNs) {
    // The silent knob, an empty buffer and the quiet time after a return to NMEA all drop output
    // here. Bytes go out at the receiver's rate when they are sent, so a later rate change does
    // not alter them.
    if (options_.faults.silent || bytes.empty() || (quietFromNs_ && atNs >= *quietFromNs_)) return;
    transmitter_.send(bytes.data(), bytes.size(), baud_, atNs);
}

void ReceiverModel::note(uint64_t atNs, const std::string& text) { trace_.note(atNs / NsPerMs, text); }

void ReceiverModel::error(uint64_t atNs, const std::string& text) {
    // PtyHost prints this list to stderr, each entry once.
    errors_.push_back(text);
    note(atNs, "ERROR: " + text);
}

// ---- queries ----

Mode ReceiverModel::mode() const { return mode_; }
uint32_t ReceiverModel::receiverBaud() const { return baud_; }

std::string ReceiverModel::reportedVersion() const {
    // A flash image with a version marker wins; otherwise the cleaned initial version is reported.
    if (flash_.holdsImage() && flash_.versionMarker()) return *flash_.versionMarker();
    return initialVersion_;
}

// The build is the hex CRC-32 of the flash contents, so an empty flash and each image get their
// own build text.
std::string ReceiverModel::reportedBuild() const { return Crc32::hex(flash_.crc()); }

std::string ReceiverModel::versionLine() const {
    if (options_.faults.realBanner) return nmea::frame(RealBannerVersion);
    return NmeaOutput::versionLine(reportedVersion(), reportedBuild());
}

std::string ReceiverModel::announcementLine() const {
    if (options_.faults.realBanner) return "";
    return nmea::frame(std::string(updatefiles::SimulatedReceiverAnnouncement));
}

bool ReceiverModel::hangUpRequested(uint64_t nowMs) const {
    const Faults& f = options_.faults;
    // The record count includes refused records. The time limit counts from power-up and cannot
    // fire before power-up.
    if (f.hangUpAfterRecord != 0 && loader_.recordsAccepted() + loader_.recordsRefused() >= f.hangUpAfterRecord) return true;
    return f.hangUpAfterMs != 0 && started_ && nowMs >= originNs_ / NsPerMs + f.hangUpAfterMs;
}

const std::vector<TraceEntry>& ReceiverModel::trace() const { return trace_.entries(); }
size_t ReceiverModel::recordsAccepted() const { return loader_.recordsAccepted(); }
const std::vector<uint8_t>& ReceiverModel::flashImage() const { return flash_.image(); }

// The earliest of the next byte reaching the host, the next tick, the end of a restart and the
// next input byte that can make the receiver act; nullopt when none is pending.
std::optional<uint64_t> ReceiverModel::nextActivityNs() const {
    std::optional<uint64_t> next = transmitter_.nextArrivalNs();
    auto consider = [&next](uint64_t t) { next = next ? std::min(*next, t) : t; };
    if (nextTickNs_) consider(*nextTickNs_);
    if (restart_ != Restart::None) consider(restartAtNs_);
    // Bytes that cannot make the receiver act are taken with the next one that can.
    if (auto at = input_.firstArrivalWhere([this](uint8_t b) { return mayAct(b); })) consider(*at);
    return next;
}

std::optional<uint64_t> ReceiverModel::nextActivityMs() const {
    const auto ns = nextActivityNs();
    if (!ns) return std::nullopt;
    // Rounds up, so a caller sleeping in milliseconds never wakes early: 1,000,001 ns gives 2 ms.
    return (*ns + NsPerMs - 1) / NsPerMs;
}

std::vector<std::string> ReceiverModel::traceLines() const { return TraceFormatter::formatAll(trace_); }

}  // namespace sim
