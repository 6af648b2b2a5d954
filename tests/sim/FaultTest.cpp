// SPDX-License-Identifier: GPL-2.0-or-later
// The fault knobs, pacing, and the host's port being closed.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "receiver-sim/Nmea.h"
#include "updatefiles/LoaderImage.h"
#include "updatefiles/SRecordWriter.h"

using namespace simtest;

namespace {

// Default options with only the faults replaced.
sim::Options withFaults(sim::Faults faults) {
    sim::Options options;
    options.faults = faults;
    return options;
}

// The lines the update tool takes as version lines: it keeps at most 300 bytes of a line, and a
// line that reaches 300 bytes without its LF is dropped, the next byte starting a new one.
std::vector<std::string> versionLinesTakenByTheTool(const std::string& bytes) {
    // Bytes other than LF are collected, and when 300 have gathered the line is thrown away. A
    // 350-byte line thus leaves only its last 50 bytes to be judged at the LF. A line that is
    // taken gets its LF back, so it compares equal to the lines from linesOf.
    std::vector<std::string> taken;
    std::string line;
    for (char c : bytes) {
        if (c != '\n') {
            line.push_back(c);
            if (line.size() == 300) line.clear();
            continue;
        }
        if (sim::nmea::isVersionLineByToolRules(line)) taken.push_back(line + "\n");
        line.clear();
    }
    return taken;
}

}  // namespace

TEST(Faults, SilentSendsNothingAtAll) {
    sim::Faults faults;
    faults.silent = true;
    sim::ReceiverModel model(withFaults(faults));
    VirtualHost host(model);
    // A silent receiver sends nothing in 20 s.
    EXPECT_EQ(host.runFor(20'000), "");
    const auto answers =
        runUpdateTransfer(host, updatefiles::LoaderImage::make(10), updatefiles::SRecordWriter::records(Bytes(40, 1)));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "");  // the first record waited 60 s in vain
    EXPECT_EQ(model.recordsAccepted(), 1u);
}

TEST(Faults, NoVersionLine) {
    sim::Faults faults;
    faults.noVersionLine = true;
    sim::ReceiverModel model(withFaults(faults));
    VirtualHost host(model);
    const auto lines = linesOf(host.runFor(19'990));
    EXPECT_EQ(lines.size(), 20u + 4u + 8u);  // GGA, GSA, GSV of seconds 0..19
    // No line in the 20 s may look like a version line.
    for (const auto& line : lines) EXPECT_FALSE(isVersionLine(line)) << line;
}

TEST(Faults, NoReturnToNmeaAtAnyRate) {
    for (uint32_t baud : {38400u, 57600u, 115200u}) {
        // SCOPED_TRACE labels any failure with the rate of that round.
        SCOPED_TRACE(baud);
        sim::Faults faults;
        faults.noReturnToNmea = true;
        sim::Options options = withFaults(faults);
        options.startState = static_cast<uint32_t>(sim::Mode::SirfBinary);
        options.startBinaryBaud = baud;
        sim::ReceiverModel model(options);
        VirtualHost host(model);
        // Started in binary at each rate, the receiver refuses to return and stays in binary.
        EXPECT_FALSE(returnToNmea(host, baud));
        EXPECT_EQ(model.mode(), sim::Mode::SirfBinary);
    }
}

TEST(Faults, QuietAfterReturnAnswersTheFirstReturnThenNothingForGood) {
    sim::Faults faults;
    faults.quietAfterReturnMs = 6000;
    sim::Options options = withFaults(faults);
    options.startState = static_cast<uint32_t>(sim::Mode::SirfBinary);
    options.startBinaryBaud = 115200;
    sim::ReceiverModel model(options);
    VirtualHost host(model);
    host.baud = 115200;
    // The 10 s wait puts power-up far behind, so output between 10 and 12 s shows the quiet time
    // is not counted from power-up.
    host.wait(10'000);
    EXPECT_FALSE(host.runFor(2000).empty()) << "the time counts from the return, not from power-up";

    const uint64_t switchedAt = host.now() + 4000;  // returnToNmea sends the frame after 2 + 2 s
    EXPECT_TRUE(returnToNmea(host, 115200));
    // The switch must still be less than 6 s ago, so the quiet time has not begun and the unsigned
    // wait below does not wrap. At about 12 s, switchedAt is near 16 s and the wait runs to about
    // 22 s.
    ASSERT_LT(host.now(), switchedAt + 6000);
    host.wait(switchedAt + 6000 - host.now());
    // From 6 s after the switch on nothing leaves, though the receiver still runs NMEA at 4800.
    EXPECT_EQ(host.runFor(20'000), "");
    EXPECT_EQ(model.mode(), sim::Mode::Nmea);
    EXPECT_EQ(model.receiverBaud(), 4800u);
    // With nothing coming back, a return at 57600 cannot confirm the switch and fails.
    EXPECT_FALSE(returnToNmea(host, 57600));
    // A restart does not bring the output back either.
    host.write(NavInitSentence);
    EXPECT_EQ(host.runFor(10'000), "");
    // The trace lines are joined into one string so that find can search all of them at once.
    const std::string trace = [&] {
        std::string all;
        for (const auto& line : model.traceLines()) all += line + "\n";
        return all;
    }();
    EXPECT_NE(trace.find("silent for good in 6000 ms: fault knob"), std::string::npos) << trace;
    EXPECT_NE(trace.find("restarted"), std::string::npos) << trace;
}

TEST(Faults, HangUpIsRequestedFromTheGivenTimeAfterPowerUp) {
    sim::Faults faults;
    faults.hangUpAfterMs = 1500;
    sim::ReceiverModel model(withFaults(faults));
    EXPECT_FALSE(model.hangUpRequested(0));  // not powered up yet
    model.advanceTo(10'000);                 // powers up at 10 s
    const struct {
        uint64_t at;
        bool requested;
    } cases[] = {{10'000, false}, {11'499, false}, {11'500, true}, {99'999, true}};
    // Power-up is at 10 000 ms and the hang-up is due 1500 ms later. 11 499 is still early, while
    // 11 500 and every later time request it.
    for (const auto& c : cases) EXPECT_EQ(model.hangUpRequested(c.at), c.requested) << c.at;

    // Default options set no hang-up time, so none is requested even at a million seconds.
    sim::ReceiverModel never(sim::Options{});
    never.advanceTo(0);
    EXPECT_FALSE(never.hangUpRequested(1'000'000'000));
}

TEST(Faults, GarbageBetweenLinesKeepsEverySentenceOnALineOfItsOwn) {
    sim::Faults faults;
    faults.garbageBetweenLines = true;
    sim::ReceiverModel model(withFaults(faults));
    VirtualHost host(model);
    const auto lines = linesOf(host.runFor(10'000));
    size_t sentences = 0, junk = 0, versions = 0;
    for (const auto& line : lines) {
        // A leading $ marks a sentence, and every sentence must stay valid with garbage around it.
        if (line[0] == '$') {
            EXPECT_TRUE(isValidNmeaLine(line)) << line;
            ++sentences;
            versions += isVersionLine(line);
        } else {
            ++junk;
            EXPECT_EQ(line.find('$'), std::string::npos);
            EXPECT_FALSE(isVersionLine(line));
            // The loop stops before the last two bytes of each junk line. Every other byte must be
            // a control or high byte, so no junk can read as text.
            for (size_t i = 0; i + 2 < line.size(); ++i) {
                const uint8_t b = static_cast<uint8_t>(line[i]);
                EXPECT_TRUE(b >= 0x80 || b < 0x20) << int(b);
            }
        }
    }
    // There must be one junk line for each sentence, and three version lines in the 10 s.
    EXPECT_EQ(junk, sentences);
    EXPECT_EQ(versions, 3u);
}

TEST(Faults, LongLinesComeBeforeEachSecondAndTheVersionLinesAreStillTaken) {
    sim::Faults faults;
    faults.longLines = true;
    sim::ReceiverModel model(withFaults(faults));
    VirtualHost host(model);
    const std::string bytes = host.runFor(9'990);
    size_t longLines = 0;
    std::vector<std::string> versions;
    for (const auto& line : linesOf(bytes)) {
        EXPECT_TRUE(isValidNmeaLine(line)) << line;
        EXPECT_EQ(line.find('$', 1), std::string::npos) << line;
        // size - 1 drops the LF, and only lines over the tool's 300-byte limit count as long.
        const size_t beforeLf = line.size() - 1;
        if (beforeLf > 300) {
            ++longLines;
            EXPECT_LE(beforeLf, sim::NmeaOutput::LongLineMax) << line;
        }
        if (isVersionLine(line)) versions.push_back(line);
    }
    EXPECT_EQ(longLines, 10u) << "one in front of each of the ten seconds";
    ASSERT_EQ(versions.size(), 3u);
    // Passing the raw bytes through the tool's rule must give back exactly the three real version
    // lines and nothing else.
    EXPECT_EQ(versionLinesTakenByTheTool(bytes), versions) << "no tail of a long line passes for a version line";

    // The line stays within what 4800 baud carries: the output keeps pace with the clock.
    const std::string later = host.runFor(60'000);
    // At 10 bits a byte, 4800 baud carries 480 bytes a second, which is at most 28 800 bytes in 60
    // s.
    EXPECT_LT(later.size(), 60u * 480u);
}

TEST(Faults, HangUpAfterRecordIsRequestedOnceTheLoaderHasTakenThatRecord) {
    sim::Faults faults;
    faults.hangUpAfterRecord = 3;
    sim::Options options = withFaults(faults);
    // Starting with the loader already running lets records go straight in at 115200.
    options.startState = static_cast<uint32_t>(sim::Mode::LoaderRunning);
    sim::ReceiverModel model(options);
    VirtualHost host(model);
    host.baud = 115200;
    const std::vector<std::string> records = updatefiles::SRecordWriter::records(Bytes(64, 1));
    // hangUpAfterRecord is 3, so the request stands from the third record on. Each record still
    // gets its SA answer first.
    const bool expected[] = {false, false, true, true};  // after records 1 to 4
    for (size_t i = 0; i < 4; ++i) {
        host.write(records[i]);
        EXPECT_EQ(host.runFor(10), "SA\r\n") << "record " << i + 1;
        EXPECT_EQ(model.hangUpRequested(host.now()), expected[i]) << "after record " << i + 1;
    }
}

TEST(Faults, GarbageStandsInFrontOfTheLoadersAnswers) {
    sim::Faults faults;
    faults.garbageBetweenLines = true;
    sim::Options options = withFaults(faults);
    options.startState = static_cast<uint32_t>(sim::Mode::LoaderRunning);
    sim::ReceiverModel model(options);
    VirtualHost host(model);
    host.baud = 115200;
    host.write(updatefiles::SRecordWriter::records(Bytes(4, 1))[1]);
    const std::string answer = host.runFor(10);
    ASSERT_GT(answer.size(), 4u);
    EXPECT_EQ(answer.substr(answer.size() - 4), "SA\r\n");
    // The answer's only LF is its last byte, so the garbage in front holds no line break and the
    // SA line arrives whole.
    EXPECT_EQ(answer.find('\n'), answer.size() - 1);
}

TEST(Pacing, EachByteTakesTenBitsAtTheReceiversRate) {
    // At 38400 baud, 3840 bytes move in a second. The 20 ms past 1000 ms give 76.8 bytes, so 76
    // whole bytes.
    const struct {
        bool pacing;
        sim::Mode mode;
        uint32_t baud;
        uint64_t windowMs;
        size_t bytes;
    } cases[] = {
        {true, sim::Mode::Nmea, 4800, 100, 48},      // 480 bytes a second
        {true, sim::Mode::Nmea, 4800, 500, 240},
        {false, sim::Mode::Nmea, 4800, 0, 0},        // all of second 0 at once (size checked below)
        {true, sim::Mode::SirfBinary, 38400, 1020, 76},   // 20 ms of the first second ...
        {true, sim::Mode::SirfBinary, 38400, 1040, 148},  // ... and all of it: messages 2 and 41, 49 + 99 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pacing) + " " + std::to_string(c.baud) + " " + std::to_string(c.windowMs));
        sim::Options options;
        options.pacing = c.pacing;
        options.startState = static_cast<uint32_t>(c.mode);
        options.startBinaryBaud = c.baud;
        sim::ReceiverModel model(options);
        VirtualHost host(model);
        host.baud = c.baud;
        // With pacing off, even a 0 ms window yields all of second 0, ending on a whole line.
        const std::string got = host.runFor(c.windowMs);
        if (c.pacing) {
            EXPECT_EQ(got.size(), c.bytes);
        } else {
            EXPECT_GT(got.size(), 250u);
            EXPECT_EQ(got.back(), '\n');
        }
    }
}

TEST(Pacing, TheHostsBytesAndTheAnswerEachTakeTenBitsOnTheWire) {
    sim::Options options;
    options.pacing = true;
    options.startState = static_cast<uint32_t>(sim::Mode::LoaderRunning);
    sim::ReceiverModel model(options);
    const std::string record = updatefiles::SRecordWriter::records(Bytes(16, 1))[1];  // 48 bytes, as shipped
    ASSERT_EQ(record.size(), 48u);
    constexpr uint64_t t0 = 5'000'000'000;  // ns
    // Gives the time at which that many bytes have fully arrived, rounded up to the next ns. For
    // 48 bytes, 480 000 000 000 / 115 200 = 4 166 666.7 ns, so at(48) is t0 + 4 166 667 ns and
    // at(52) is t0 + 4 513 889 ns.
    auto at = [](uint64_t bytes) { return t0 + (bytes * 10'000'000'000ull + 115199) / 115200; };  // 10 bits each
    auto read = [&model](uint64_t nowNs) {
        uint8_t buffer[64];
        const size_t n = model.hostReadNs(buffer, sizeof buffer, 115200, nowNs);
        return std::string(buffer, buffer + n);
    };
    // The model is brought up 1 s before the write, so the loader is running when the record
    // arrives.
    model.advanceToNs(t0 - 1'000'000'000);
    model.hostWriteNs(reinterpret_cast<const uint8_t*>(record.data()), record.size(), 115200, t0);

    const struct {
        const char* legend;
        uint64_t nowNs;
        size_t accepted;
        const char* got;
    } steps[] = {
        {"the LF is still on the wire", at(48) - 1000, 0, ""},
        {"the LF arrived: accepted, the answer starts", at(48), 1, ""},
        {"three answer bytes arrived", at(51), 1, "SA\r"},
        {"the whole answer: 52 byte times after the write", at(52), 1, "\n"},
    };
    for (const auto& s : steps) {
        model.advanceToNs(s.nowNs);
        EXPECT_EQ(model.recordsAccepted(), s.accepted) << s.legend;
        EXPECT_EQ(read(s.nowNs), s.got) << s.legend;
    }
    // Once the whole answer has gone out, nothing more is pending.
    EXPECT_EQ(model.nextActivityNs(), std::nullopt);

    // A byte never arrives before it was written, however long the line was idle.
    const uint64_t t1 = t0 + 1'000'000'000;
    model.hostWriteNs(reinterpret_cast<const uint8_t*>(record.data()), record.size(), 115200, t1);
    // Here the expected time is rounded down, to t1 + 4 166 666 ns.
    EXPECT_EQ(model.nextActivityNs(), t1 + (48 * 10'000'000'000ull) / 115200);  // its LF, the first byte that acts
    // 47 byte times in, 470 000 000 000 / 115 200 = 4 079 861 ns, the LF has not arrived, so the
    // count stays at 1.
    model.advanceToNs(t1 + 47 * 10'000'000'000ull / 115200);
    EXPECT_EQ(model.recordsAccepted(), 1u);

    // The trace stamps both directions with the wire's times.
    const auto lines = model.traceLines();
    auto stamped = [&lines](const std::string& head) {
        for (const auto& line : lines)
            if (line.rfind(head, 0) == 0) return true;
        return false;
    };
    // Times are seconds with three decimals. The write is stamped 5.000 s and the answer 5.004 s,
    // after the roughly 4.17 ms the 48-byte record took to arrive.
    EXPECT_TRUE(stamped("     5.000 H>R 115200  53 33")) << lines.size();
    EXPECT_TRUE(stamped("     5.004 R>H 115200  53 41 0D 0A"));
}
