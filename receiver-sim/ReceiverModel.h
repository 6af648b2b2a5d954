// SPDX-License-Identifier: GPL-2.0-or-later
// A simulated receiver module: NMEA output, SiRF binary, boot mode, loader, flash and firmware,
// behind one byte transport. No threads and no I/O of its own: a host moves bytes in and out and
// tells it the time, so the same model runs behind the unit tests' fake (virtual time) and behind
// the pty program (real time).
//
// Time: nanoseconds (the ...Ns calls) or milliseconds, monotonic, from any origin; a time earlier
// than one already seen counts as that one. The receiver powers up at the first time a host tells
// it (any call below but the const ones), and hangUpAfterMs counts from there; hangUpAfterRecord
// counts the records the loader has taken (accepted or refused) since power-up.
//
// The line, with pacing: a byte the host writes reaches the receiver 10 bits at the host's rate
// after the previous one, and never before it was written; the receiver's bytes reach the host
// the same way at the receiver's rate. The receiver acts on each byte at its arrival, so answers
// leave when the wire allows and the trace's times are the wire's.
//
// What it does:
//  - NMEA at 4800 baud after power-up (or at Options::startNmeaBaud): a version line "$PSRFTXT,Version:<version>-<build>*hh"
//    at power-up, after every switch to NMEA and after a reset, then every 4 s, each right after
//    the announcement "$PSRFTXT,Simulated receiver: ...*hh" that no real receiver sends (with
//    realBanner: a real receiver's version line and no announcement); GGA every second,
//    GSA and GSV every 5 s; RMC, GLL, VTG, ZDA when asked for ($PSRF103 or SwitchToNmeaFrame).
//    <version> is the text of "VERSION=<text>;" in the flash image, else initialVersion;
//    <build> is the CRC-32 of the flash image in 8 upper-case hex digits.
//  - $PSRF100,0,<rate>,8,1,0 (right checksum): SiRF binary at that rate. $PSRF100,1,...: NMEA at
//    that rate. $PSRF103: message rates and queries. $PSRF101: restart (500 ms silence, then the
//    power-up output with the default rates).
//  - SiRF binary: every second measured (message 2) and geodetic (41) navigation data with the
//    position and time of its NMEA output (SirfOutput); 0x94 enters boot mode at the same rate;
//    0x81 (24-byte payload) returns to NMEA at the frame's rate with its periods; 0x84 is
//    answered with the version of its version line (message 6); 0x86 changes the binary rate.
//    Each message is acknowledged (11) or, when not taken, refused (12) at its rate; 0x81 and
//    0x94, which leave the binary protocol at once, are not.
//  - Boot mode: the payload 53 02 starts the loader upload at 115200; after header, image and
//    four zero bytes the loader runs at 115200 (SRecordLoader); its end record commits the image
//    to flash (and file), then after 1000 ms the firmware runs in SiRF binary at
//    Faults::firmwareBaud.
//  - garbageBetweenLines: binary junk lines between NMEA sentences, and junk (no LF) in front of
//    the loader's answers on the same line.
//  - longLines: before each second's NMEA output, a $GPTXT line of 301 to 340 characters before
//    its LF, whose text holds no "$".
//  - quietAfterReturnMs: that long after its first switch back to NMEA (0x81) the receiver sends
//    nothing more, a restart included; it still takes what the host sends.
//  - Rates: bytes sent at one rate and received at another are garbled (LineGarbler) both ways;
//    a host rate of 0 (unknown, or the line hung up) loses them.
//  - While the host's port is closed, what the receiver sends is lost; opening the port again
//    starts with what arrives from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "receiver-sim/Flash.h"
#include "receiver-sim/Junk.h"
#include "receiver-sim/LineGarbler.h"
#include "receiver-sim/LoaderUpload.h"
#include "receiver-sim/NmeaInput.h"
#include "receiver-sim/NmeaOutput.h"
#include "receiver-sim/SRecordLoader.h"
#include "receiver-sim/SimTypes.h"
#include "receiver-sim/SirfBinary.h"
#include "receiver-sim/Trace.h"
#include "receiver-sim/Transmitter.h"

namespace sim {

class ReceiverModel {
public:
    static constexpr uint64_t VersionEverySeconds = 4;
    static constexpr uint64_t RestartSilenceMs = 500;   // after $PSRF101
    static constexpr uint64_t FirmwareBootMs = 1000;    // after the end record
    static constexpr uint64_t NmeaAfterSwitchMs = 200;  // first output after SwitchToNmeaFrame
    static constexpr size_t HostQueueBytes = 1u << 20;  // received, unread bytes kept for the host
    static constexpr uint64_t NsPerMs = 1'000'000;

    explicit ReceiverModel(const Options& options);

    // Host -> receiver: bytes the host wrote while its line ran at hostBaud.
    void hostWriteNs(const uint8_t* data, size_t count, uint32_t hostBaud, uint64_t nowNs);
    // Receiver -> host: up to max bytes that have arrived at the host by nowNs. Each byte is
    // received at the host's rate as last told when it arrived (garbled when that differs from
    // the receiver's rate); hostBaud is the rate from now on. Returns the count.
    size_t hostReadNs(uint8_t* buffer, size_t max, uint32_t hostBaud, uint64_t nowNs);
    // Runs the receiver's own clock forward (periodic sentences, boot, resets, arriving bytes).
    void advanceToNs(uint64_t nowNs);
    // While no host has the port open, what the receiver sends is lost, as on a real UART.
    void setHostPortOpenNs(bool open, uint64_t nowNs);

    void hostWrite(const uint8_t* data, size_t count, uint32_t hostBaud, uint64_t nowMs) {
        hostWriteNs(data, count, hostBaud, nowMs * NsPerMs);
    }
    size_t hostRead(uint8_t* buffer, size_t max, uint32_t hostBaud, uint64_t nowMs) {
        return hostReadNs(buffer, max, hostBaud, nowMs * NsPerMs);
    }
    void advanceTo(uint64_t nowMs) { advanceToNs(nowMs * NsPerMs); }
    void setHostPortOpen(bool open, uint64_t nowMs) { setHostPortOpenNs(open, nowMs * NsPerMs); }

    Mode mode() const;
    uint32_t receiverBaud() const;     // rate the receiver currently speaks at
    std::string reportedVersion() const;  // version text of its version line (<version>)
    bool hangUpRequested(uint64_t nowMs) const;
    const std::vector<TraceEntry>& trace() const;
    // Records the loader accepted since start, and the flash image (address 0 upwards).
    // Every record that passed the loader's checks counts, the end record included.
    size_t recordsAccepted() const;
    const std::vector<uint8_t>& flashImage() const;

    // --- additions ---
    const Options& options() const { return options_; }
    std::string reportedBuild() const;    // <build>: CRC-32 of the flash image, 8 hex digits
    std::string versionLine() const;      // the whole version line, "$PSRFTXT,...*hh" CR LF
    // The line no real receiver sends, right before each version line (updatefiles/StandIn.h);
    // empty with the realBanner knob.
    std::string announcementLine() const;
    bool restarting() const { return restart_ != Restart::None; }  // silent, deaf: reset or boot
    bool hostPortOpen() const { return hostOpen_; }
    size_t recordsAcknowledged() const { return loader_.recordsAcknowledged(); }  // "SA" sent
    size_t recordsRefused() const { return loader_.recordsRefused(); }
    size_t flashCommits() const { return commits_; }
    const std::vector<uint8_t>& loaderImage() const { return loaderImage_; }  // last complete upload
    size_t loaderUploads() const { return uploads_; }
    const std::string& lastUploadProblem() const { return uploadProblem_; }
    const std::vector<uint8_t>& pendingFlashImage() const { return loader_.pendingImage(); }
    const NmeaPeriods& nmeaPeriods() const { return nmeaOut_.periods(); }
    uint64_t bytesLost() const { return lost_; }  // sent while nobody listened, or overrun
    // Earliest time at which a byte arrives at the host, a byte that may make the receiver act
    // arrives at the receiver, or the receiver acts by itself. Bytes before that one are taken
    // then, each at its own arrival time.
    std::optional<uint64_t> nextActivityNs() const;
    std::optional<uint64_t> nextActivityMs() const;  // rounded up
    size_t bytesOnTheWayIn() const { return input_.inFlight(); }  // written, not yet arrived
    const Trace& traceLog() const { return trace_; }
    Trace& traceLog() { return trace_; }  // a host that writes the trace out drops what it wrote
    // Failures the receiver cannot show on the line (a flash file that could not be written).
    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<TraceNote>& traceNotes() const { return trace_.notes(); }
    std::vector<std::string> traceLines() const;  // TraceFormatter's text, whole trace
    // Adds a line of the host's own to the trace's notes (e.g. "master closed").
    void noteHostEvent(const std::string& text, uint64_t nowMs);
    void noteHostEventNs(const std::string& text, uint64_t nowNs);

private:
    enum class Restart { None, PowerUpNmea, FirmwareStart };

    // All times below in nanoseconds.
    uint64_t enter(uint64_t nowNs);  // starts on first use, clamps time, runs the clock
    void powerUp(uint64_t nowNs);
    void runUntil(uint64_t nowNs);
    void deliverArrived(uint64_t nowNs);  // receiver's bytes that reached the host's side
    void arrive(const Transmitter::Byte& byte);
    void tick(uint64_t atNs);
    void completeRestart(uint64_t atNs);
    void beginRestart(uint64_t nowNs, uint64_t delayMs, Restart what, const std::string& why);

    void take(uint8_t byte, uint64_t nowNs);
    void handleSentence(const nmea::Sentence& sentence, uint64_t nowNs);
    void handlePayload(const std::vector<uint8_t>& payload, uint64_t nowNs);
    void handleSirfMessage(const std::vector<uint8_t>& payload, uint64_t nowNs);
    void handleUpload(LoaderUpload::Result result, uint64_t nowNs);
    void handleLoaderEvent(const SRecordLoader::Event& event, uint64_t nowNs);

    void setMode(Mode mode, uint32_t baud, uint64_t atNs);
    void enterNmea(uint64_t atNs, uint32_t baud, const NmeaPeriods& periods, uint64_t firstOutputNs);
    void enterSirfBinary(uint64_t atNs, uint32_t baud);

    void send(const std::string& text, uint64_t atNs);
    void send(const std::vector<uint8_t>& bytes, uint64_t atNs);
    void noteHostRate(uint32_t hostBaud, uint64_t nowNs);
    void note(uint64_t atNs, const std::string& text);
    void error(uint64_t atNs, const std::string& text);
    bool mayAct(uint8_t byte) const;  // may this byte, arriving now, make the receiver act?

    Options options_;
    std::string initialVersion_;  // initialVersion made fit for a version line

    bool started_ = false;
    uint64_t originNs_ = 0;
    uint64_t nowNs_ = 0;
    Mode mode_ = Mode::Nmea;
    uint32_t baud_ = 4800;
    bool hostOpen_ = true;
    uint32_t lastHostBaud_ = 0;  // the host's rate as last told: what reaches it is read at it
    bool hostRateNoted_ = false;

    std::optional<uint64_t> nextTickNs_;  // periodic output (NMEA seconds, binary frames)
    uint64_t tickIndex_ = 0;
    Restart restart_ = Restart::None;
    uint64_t restartAtNs_ = 0;

    Flash flash_;
    NmeaOutput nmeaOut_;
    NmeaInput nmeaIn_;
    SirfBinaryParser sirfIn_;
    LoaderUpload upload_;
    SRecordLoader loader_;
    LineGarbler garbleIn_;   // host -> receiver
    LineGarbler garbleOut_;  // receiver -> host
    Transmitter input_;      // host -> receiver
    Transmitter transmitter_;  // receiver -> host
    std::deque<uint8_t> hostQueue_;  // arrived at the host, not read yet
    Trace trace_;
    Junk junk_;  // before acknowledgements, with garbageBetweenLines

    std::vector<uint8_t> loaderImage_;
    size_t uploads_ = 0;
    std::string uploadProblem_;
    size_t commits_ = 0;
    uint64_t lost_ = 0;
    std::vector<std::string> errors_;
    std::optional<uint64_t> quietFromNs_;  // quietAfterReturnMs: silent from then on
};

}  // namespace sim
