// SPDX-License-Identifier: GPL-2.0-or-later
// The byte trace (host's view, rate on the host's side, merged entries) and its text form.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "receiver-sim/TraceFormatter.h"

using namespace simtest;

TEST(Trace, RecordsBothDirectionsByteExactWithTheHostsRateAndMergesRuns) {
    sim::ReceiverModel model(sim::Options{});
    // Virtual time starts at 1000, so the first entry's timeMs shows that the start time is kept.
    VirtualHost host(model, 1000);
    // runFor(0) reads once at 1000 without advancing the clock, which takes the power-up output as
    // a single received entry.
    const std::string first = host.runFor(0);  // power-up output
    host.write(BinaryModeSentence);
    // No time passes between writes and nothing is read in between, so writes in the same
    // direction at the same rate join one entry; a rate change starts a new one.
    host.write(BinaryModeSentence);  // same direction and rate: merged
    host.baud = 38400;
    host.write(FlashUpdateFrame);
    host.write(BootCommandFrame);
    host.baud = 115200;
    host.write(Bytes{'S', 0});

    const auto& trace = model.trace();
    // Four entries: the received output, the two sentences, the two frames at 38400, and the
    // upload start at 115200.
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_FALSE(trace[0].fromHost);
    EXPECT_EQ(trace[0].baud, 4800u);
    EXPECT_EQ(textOf(trace[0].bytes), first);
    EXPECT_EQ(trace[0].timeMs, 1000u);

    Bytes twice = BinaryModeSentence;
    twice.insert(twice.end(), BinaryModeSentence.begin(), BinaryModeSentence.end());
    EXPECT_TRUE(trace[1].fromHost);
    EXPECT_EQ(trace[1].baud, 4800u);
    EXPECT_EQ(trace[1].bytes, twice);

    Bytes frames = FlashUpdateFrame;
    frames.insert(frames.end(), BootCommandFrame.begin(), BootCommandFrame.end());
    EXPECT_EQ(trace[2].baud, 38400u);
    EXPECT_EQ(trace[2].bytes, frames);
    EXPECT_EQ(trace[3].baud, 115200u);
    EXPECT_EQ(trace[3].bytes, (Bytes{'S', 0}));
}

TEST(Trace, ReceivedBytesAreTracedAsTheHostGotThem) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    // The host reads at 9600 while the model starts at 4800. The trace stores the host's rate and
    // exactly the bytes the host got, whatever they decode to.
    host.baud = 9600;
    const std::string got = host.runFor(3000);
    ASSERT_EQ(model.trace().size(), 1u);
    EXPECT_EQ(model.trace()[0].baud, 9600u);
    EXPECT_EQ(textOf(model.trace()[0].bytes), got);
}

TEST(TraceText, LinesHaveTheDocumentedFormat) {
    const uint8_t bytes[] = {'$', 'A', 0x00, 0xFF, '\r', '\n'};
    // Time is in seconds with three decimals, right-aligned in ten columns. H>R is host to
    // receiver and R>H the reverse. The rate takes six columns and the hex bytes a fixed width,
    // followed by the bytes as text with non-printable bytes shown as dots.
    EXPECT_EQ(sim::TraceFormatter::bytesLine(1234, true, 4800, bytes, sizeof bytes),
              "     1.234 H>R   4800  24 41 00 FF 0D 0A                                $A....");
    EXPECT_EQ(sim::TraceFormatter::bytesLine(3'600'000, false, 115200, bytes, 2),
              "  3600.000 R>H 115200  24 41                                            $A");
    EXPECT_EQ(sim::TraceFormatter::noteLine(5, "host port closed"), "     0.005 --- host port closed");
}

TEST(TraceText, LinesBreakAtSixteenBytesAfterLfAtNotesAndAtGaps) {
    sim::Trace trace;
    // 23 characters: 16 fill the first line, GHIJ and the LF (shown as a dot) end the second, and
    // xy starts a third.
    const std::string a = "0123456789ABCDEFGHIJ\nxy";
    trace.record(true, 4800, reinterpret_cast<const uint8_t*>(a.data()), a.size(), 0);
    trace.note(10, "a note");
    // zz comes 20 ms later, but the note between them keeps it from joining xy; late at 500 ms
    // starts its own line because of the time gap.
    trace.record(true, 4800, reinterpret_cast<const uint8_t*>("zz"), 2, 20);
    trace.record(true, 4800, reinterpret_cast<const uint8_t*>("late"), 4, 500);
    const auto lines = sim::TraceFormatter::formatAll(trace);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 16), "0123456789ABCDEF");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), "GHIJ.");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 3), " xy");
    EXPECT_EQ(lines[3], "     0.010 --- a note");
    EXPECT_EQ(lines[4].substr(0, 10), "     0.020");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 3), " zz");
    EXPECT_EQ(lines[5].substr(0, 10), "     0.500");
    EXPECT_EQ(lines[5].substr(lines[5].size() - 5), " late");
}

TEST(TraceText, TakingLinesAsTheyCompleteGivesTheSameTextAsFormattingAtTheEnd) {
    sim::ReceiverModel model(sim::Options{});
    VirtualHost host(model);
    sim::TraceFormatter formatter;
    std::vector<std::string> incremental;
    for (int i = 0; i < 30; ++i) {
        host.runFor(370);
        // The binary-mode sentence at i == 10 moves the receiver from NMEA at 4800 to SiRF binary
        // at 38400, the change whose note is looked for at the end.
        if (i == 10) host.write(BinaryModeSentence);
        // At i == 20 the switch frame goes out at the receiver's binary rate, and the host returns
        // to 4800 for the reads that follow.
        if (i == 20) {
            host.baud = 38400;
            host.write(SwitchToNmeaFrame);
            host.baud = 4800;
        }
        // With false, take returns only the lines that are complete at the given time. The last
        // call, with true, flushes what is still open, so the pieces together must equal
        // formatting the whole trace at once.
        for (auto& line : formatter.take(model.traceLog(), host.now(), false)) incremental.push_back(line);
    }
    for (auto& line : formatter.take(model.traceLog(), host.now(), true)) incremental.push_back(line);
    EXPECT_EQ(incremental, model.traceLines());
    bool sawRateNote = false;
    for (const auto& line : incremental) sawRateNote |= line.find("--- receiver NMEA 4800 -> SiRF binary 38400") != std::string::npos;
    EXPECT_TRUE(sawRateNote);
}

TEST(TraceText, ReleasingWhatWasWrittenKeepsTheTextAndOnlyTheUnwrittenTail) {
    // Two receivers fed the same: one keeps its whole trace, one drops what its writer took.
    sim::ReceiverModel whole(sim::Options{});
    sim::ReceiverModel released(sim::Options{});
    VirtualHost hostWhole(whole), hostReleased(released);
    sim::TraceFormatter formatter;
    std::vector<std::string> written;
    size_t largestKept = 0;
    for (int i = 0; i < 200; ++i) {
        // Both hosts get the same calls in the same order, so the two models see identical input
        // and produce identical traces.
        for (VirtualHost* host : {&hostWhole, &hostReleased}) {
            host->runFor(370);
            if (i == 50) host->write(NavInitSentence);
        }
        for (auto& line : formatter.take(released.traceLog(), hostReleased.now(), false)) written.push_back(line);
        // release drops from the log what take has already turned into lines; kept then counts the
        // bytes still held after each round.
        formatter.release(released.traceLog());
        size_t kept = 0;
        for (const auto& entry : released.traceLog().entries()) kept += entry.bytes.size();
        largestKept = std::max(largestKept, kept);
    }
    // The final take flushes the open tail; after the last release the log must hold no bytes and
    // no notes.
    for (auto& line : formatter.take(released.traceLog(), hostReleased.now(), true)) written.push_back(line);
    formatter.release(released.traceLog());
    EXPECT_EQ(written, whole.traceLines());
    // More than 8000 bytes in total against fewer than 1000 ever kept shows that release frees
    // output as the run goes on.
    EXPECT_GT(whole.traceLog().totalBytes(), 8'000u);
    EXPECT_LT(largestKept, 1'000u);  // about one second of output at most
    EXPECT_TRUE(released.traceLog().entries().empty() || released.traceLog().entries()[0].bytes.empty());
    EXPECT_TRUE(released.traceLog().notes().empty());
}
