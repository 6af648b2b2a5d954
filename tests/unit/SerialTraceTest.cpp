// SPDX-License-Identifier: GPL-2.0-or-later
// The record of the serial line (--trace): its lines, the same as the simulator's trace for the
// same bytes; the file, appended and flushed as the run goes and never reached through a link;
// and the trace of a real port on a pseudo-terminal, both directions, rates, notes and the bytes
// that came in unread.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Services.h"
#include "platform/TraceLineBuilder.h"
#include "platform/posix/HostServices.h"
#include "platform/posix/SerialTrace.h"
#include "platform/posix/TracingSerialPorts.h"
#include "receiver-sim/Trace.h"
#include "receiver-sim/TraceFormatter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TraceText.h"

namespace fs = std::filesystem;
using testing_support::ReadTrace;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::TracedByte;

namespace {

// Binary mode keeps every CR and LF byte as written, so the trace parser sees the file exactly as
// the code under test left it.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A time, a direction, a rate and bytes, or a note.
struct Piece {
    // Milliseconds on the same clock that TraceLineBuilder and sim::Trace are given, and compared
    // against their 100 ms idle rule.
    uint64_t timeMs;
    // True for bytes from the host to the receiver; false is printed as R>H, receiver to host.
    bool fromHost;
    // The line rate the bytes were sent at; a change of rate between pieces starts a new trace
    // line.
    uint32_t baud;
    // Raw bytes of any value, held in a std::string so a case can be written as a literal.
    std::string bytes;
    std::string note;  // a note when not empty
};

// Each piece goes to one builder in order: byte pieces to bytes() and note pieces to note(). Every
// call returns the lines it completed, possibly none, and they are appended in that order.
std::vector<std::string> Built(const std::vector<Piece>& pieces) {
    platform::TraceLineBuilder builder;
    std::vector<std::string> lines;
    for (const Piece& p : pieces) {
        auto more = p.note.empty() ? builder.bytes(p.timeMs, p.fromHost, p.baud,
                                                   reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size())
                                   : builder.note(p.timeMs, p.note);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    // The true flag brings out the line still open at the end, such as a last "g" with no LF,
    // which the simulator's formatted trace also contains.
    auto rest = builder.flushIdle(0, true);
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

}  // namespace

// One format for both: what the program traces can be laid beside the simulator's trace.
TEST(TraceLineBuilder, BreaksLinesWhereTheSimulatorsTraceDoes) {
    // A legend for SCOPED_TRACE and the pieces that both tracers receive.
    struct Case {
        const char* legend;
        std::vector<Piece> pieces;
    };
    // 27 bytes ending in CR LF; at sixteen bytes a line they fill one line of 16 and a second of
    // 11 that the LF ends.
    const std::string sentence = "$PSRF100,0,38400,8,1,0*3C\r\n";
    const Case cases[] = {
        {"sixteen bytes a line, and an LF ends one", {{0, true, 4800, sentence, ""}}},
        {"a byte at a time merges into lines", [&] {
             std::vector<Piece> pieces;
             // One byte per piece, one millisecond apart, all from the receiver. The whole
             // sentence spans 26 ms, so the bytes must merge into the same two lines as one
             // 27-byte write.
             for (size_t i = 0; i < sentence.size(); ++i) pieces.push_back({i, false, 4800, sentence.substr(i, 1), ""});
             return pieces;
         }()},
        {"a change of direction or rate starts a line",
         {{0, true, 4800, "ab", ""}, {1, false, 4800, "cd", ""}, {2, false, 38400, "ef", ""}, {3, false, 38400, "g", ""}}},
        {"a byte more than 100 ms after the line's first starts a line",
         {{0, true, 115200, "S3", ""}, {100, true, 115200, "15", ""}, {101, true, 115200, "00", ""}}},
        {"a note ends the line before it", {{0, true, 4800, "xy", ""}, {5, true, 4800, "", "host port closed"},
                                             {6, true, 4800, "zz", ""}}},
    };
    // Each case is replayed into sim::Trace, then the two tracers' lines are compared one for one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        sim::Trace simulated;
        for (const Piece& p : c.pieces) {
            // The simulator takes the time last in record() but first in note(), so each argument
            // order is kept apart.
            if (p.note.empty())
                simulated.record(p.fromHost, p.baud, reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size(),
                                 p.timeMs);
            else
                simulated.note(p.timeMs, p.note);
        }
        // Equality covers the line count, the breaks and every character, so the program's trace
        // and the simulator's trace can be laid side by side.
        EXPECT_EQ(Built(c.pieces), sim::TraceFormatter::formatAll(simulated));
    }
}

// An unfinished line is only reported once it is due; the caller asks when that is with pendingDue
// and flushes with flushIdle.
TEST(TraceLineBuilder, AnUnfinishedLineGoesOutOnlyOnceIdleForMoreThan100Ms) {
    platform::TraceLineBuilder builder;
    // Three bytes with no LF complete no line, so nothing is returned yet.
    EXPECT_TRUE(builder.bytes(1000, false, 4800, reinterpret_cast<const uint8_t*>("$GP"), 3).empty());
    uint64_t due = 0;
    ASSERT_TRUE(builder.pendingDue(due));
    // Due at 1101: the first millisecond more than 100 ms after the line's first byte at 1000.
    EXPECT_EQ(due, 1101u);
    EXPECT_TRUE(builder.flushIdle(1100, false).empty()) << "100 ms is not idle yet";
    // At 1101 the line is idle and comes out with force set to false.
    const auto lines = builder.flushIdle(1101, false);
    ASSERT_EQ(lines.size(), 1u);
    // The first 26 characters: the time in seconds, right-aligned to ten characters with three
    // decimals; the direction; the rate; then the first byte, '$', as hex 24.
    EXPECT_EQ(lines[0].substr(0, 26), "     1.000 R>H   4800  24 ");
    // Once flushed, nothing is pending, so pendingDue returns false.
    EXPECT_FALSE(builder.pendingDue(due));
}

// Covers the file's permissions, appending across runs, and refusing any path that is not a
// regular file of this user.
TEST(SerialTraceFile, IsAppendedWithMode0600AndNeverThroughALinkOrIntoAnythingButAFile) {
    TempFolder folder("serial-trace");
    std::string error;
    const fs::path file = folder.path / "trace.txt";
    {
        // The note passed to open becomes the trace's first note; closing the block closes the
        // file.
        auto trace = platform::SerialTrace::open(file.string(), "first run", error);
        ASSERT_TRUE(trace) << error;
    }
    struct stat status{};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Only the permission bits are compared; the file type bits are masked out.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    {
        // A second open of the same path must not truncate the file.
        auto trace = platform::SerialTrace::open(file.string(), "second run", error);
        ASSERT_TRUE(trace) << error;
    }
    // Both runs' opening notes are present, in order.
    EXPECT_EQ(ReadTrace(ReadAll(file)).notes, (std::vector<std::string>{"first run", "second run"}))
        << "a second run appends: an earlier trace is kept";

    struct Refused {
        const char* legend;
        fs::path path;
    };
    // The link's target does not exist, so a follow of the link would have created it; the check
    // at the end relies on that.
    const fs::path elsewhere = folder.path / "elsewhere.txt";
    fs::create_symlink(elsewhere, folder.path / "link");
    // A FIFO opened for writing would block until a reader appears; open must refuse it with no
    // wait.
    ASSERT_EQ(::mkfifo((folder.path / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder.path / "folder");
    for (const Refused& r : {Refused{"a link, even to a file not yet there", folder.path / "link"},
                             Refused{"a FIFO: opening it must not wait for a reader", folder.path / "fifo"},
                             Refused{"a folder", folder.path / "folder"}}) {
        SCOPED_TRACE(r.legend);
        error.clear();
        // Each refusal must return no trace and also give error text.
        EXPECT_FALSE(platform::SerialTrace::open(r.path.string(), "x", error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(fs::exists(elsewhere)) << "nothing was created through the link";
    // Only root can give a file to another owner, so this part runs only as root.
    if (::geteuid() == 0) {
        // Root may hand a file to another user, as someone else may leave one in /tmp.
        const fs::path theirs = folder.path / "theirs.txt";
        // Creates an empty regular file that open would otherwise accept.
        std::ofstream(theirs) << "";
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        error.clear();
        EXPECT_FALSE(platform::SerialTrace::open(theirs.string(), "x", error)) << "another user's file";
        // The exact error text is compared.
        EXPECT_EQ(error, "the file belongs to another user");
    }
}

// The trace file is filled while the run goes on: complete lines at once, unfinished ones after
// they idle.
TEST(SerialTraceFile, LinesAreInTheFileWhileTheRunGoesOn) {
    TempFolder folder("serial-trace");
    const fs::path file = folder.path / "trace.txt";
    std::string error;
    auto trace = platform::SerialTrace::open(file.string(), "start", error);
    ASSERT_TRUE(trace) << error;
    // 27 bytes ending in LF complete both of their lines, so they reach the file with no waiting.
    trace->bytes(true, 4800, "$PSRF100,0,38400,8,1,0*3C\r\n", 27);
    trace->bytes(false, 4800, "$GP", 3);  // no line end: held back until the line is idle
    // The file is read right away, with no wait, so the 27 bytes must already have been written
    // and flushed.
    EXPECT_EQ(ReadTrace(ReadAll(file)).toReceiver.size(), 27u) << "a complete line is written at once";
    std::vector<TracedByte> unfinished;
    // Polls for up to 100 times 20 ms, two seconds in all. Nothing more is called on trace, so the
    // three bytes can only appear through the trace's own idle flushing.
    for (int wait = 0; wait < 100 && unfinished.size() < 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        unfinished = ReadTrace(ReadAll(file)).toHost;
    }
    EXPECT_EQ(unfinished, (std::vector<TracedByte>{{4800, '$'}, {4800, 'G'}, {4800, 'P'}}))
        << "an unfinished line is written once idle, with the program still running";
}

namespace {

// A pseudo-terminal whose slave the program opens as COM2:; the test is the receiver.
struct Pty {
    // On failure path stays empty, which the test checks before using the Pty.
    Pty() {
        char name[64];
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        path = name;
        ::close(slave);
        slave = -1;
        // Raw mode stops the pty's line discipline from echoing or changing CR and LF, so bytes
        // pass both ways unchanged.
        termios raw{};
        ::tcgetattr(master, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(master, TCSANOW, &raw);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    // The whole string must go out in one write; a short write fails the test.
    void send(const std::string& bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Polls up to 50 times, 10 ms apart, about half a second. It returns the first non-empty read
    // of at most 256 bytes, or an empty string. It needs the master to be non-blocking, so that
    // read returns at once when nothing is there.
    std::string received() const {
        std::string got;
        char buffer[256];
        for (int i = 0; i < 50; ++i) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) return got.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return got;
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

// Pairs every byte with one rate, the form ReadTrace gives for each traced byte.
std::vector<TracedByte> Traced(uint32_t baud, const std::string& bytes) {
    std::vector<TracedByte> traced;
    for (char c : bytes) traced.push_back({baud, static_cast<uint8_t>(c)});
    return traced;
}

}  // namespace

// Drives a real port through the tracing wrapper. Each call's effect must show in the trace: bytes
// with their direction and rate, a note for each setting, and the count of bytes dropped unread.
TEST(TracingSerialPorts, RecordsBothDirectionsTheRatesTheNotesAndWhatCameInUnread) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    ::fcntl(pty.master, F_SETFL, O_NONBLOCK);
    TempFolder folder("serial-trace");
    const fs::path file = folder.path / "trace.txt";
    // COM2: is mapped to the pty's slave through the environment, so the host ports open the pty.
    ScopedEnv port("DEVICE_COM2", pty.path.c_str());
    std::string error;
    {
        // A shared_ptr, because the wrapper keeps the trace too; both must be gone before the file
        // is read at the end.
        std::shared_ptr<platform::SerialTrace> trace = platform::SerialTrace::open(file.string(), "test run", error);
        ASSERT_TRUE(trace) << error;
        // The wrapper passes each call on to the host ports and records it in trace.
        platform::TracingSerialPorts ports(platform::hostSerialPorts(), trace);
        uint32_t errorCode = 0;
        auto device = ports.open(L"COM2:", errorCode);
        ASSERT_TRUE(device) << errorCode;
        platform::LineSettings settings;
        settings.baudRate = 4800;
        settings.flags = platform::LineFlag::Binary;
        // Produces the note "settings 4800 8N1, word 0x0001" in the expected notes.
        ASSERT_TRUE(device->setLineSettings(settings));
        platform::Timeouts timeouts;
        timeouts.readTotalConstantMs = 1000;
        // Only the read total constant is set, which the note shows as "read 0 a byte + 1000".
        ASSERT_TRUE(device->setTimeouts(timeouts));
        // The result is not checked: on a pty the call is refused, and the trace notes it as
        // refused.
        device->setDtr(true);
        uint32_t moved = 0;
        ASSERT_TRUE(device->write("$PSRF100,0,38400,8,1,0*3C\r\n", 27, moved));
        // The pty must receive the sentence unchanged before the reply is sent.
        EXPECT_EQ(pty.received(), "$PSRF100,0,38400,8,1,0*3C\r\n");
        pty.send("OK\r\n");
        char got[4];
        // All four reply bytes are read, so none of them counts as unread later.
        ASSERT_TRUE(device->read(got, 4, moved));
        EXPECT_EQ(moved, 4u);
        pty.send("old");  // came in at 4800, read at 38400
        // The wait lets "old" arrive while the rate is still 4800. The trace keeps the rate in
        // effect when bytes came in, not when they were read.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        settings.baudRate = 38400;
        ASSERT_TRUE(device->setLineSettings(settings));
        ASSERT_TRUE(device->read(got, 3, moved));
        EXPECT_EQ(moved, 3u);
        // Written after the change, so these two bytes are traced at 38400.
        ASSERT_TRUE(device->write("\xA0\xA2", 2, moved));
        // Six bytes that are never read. The discard that follows must report them before its own
        // note.
        pty.send("unread");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        device->discardQueues(true, true);
        // Four more bytes that arrive after the discard and are never read. The close must report
        // them.
        pty.send("late");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        device.reset();  // a close also keeps what came in unread
        // Points COM2: at a path that does not exist, so the failed open is traced with its system
        // error.
        ScopedEnv gone("DEVICE_COM2", (folder.path / "gone").c_str());
        EXPECT_FALSE(ports.open(L"COM2:", errorCode));
    }
    // Read only after the block, once ports and trace are destroyed and every pending line is
    // written.
    const auto traced = ReadTrace(ReadAll(file));
    // Every line of the file must parse as a trace line.
    EXPECT_EQ(traced.badLines, 0);
    std::vector<TracedByte> toReceiver = Traced(4800, "$PSRF100,0,38400,8,1,0*3C\r\n");
    for (const TracedByte& b : Traced(38400, "\xA0\xA2")) toReceiver.push_back(b);
    EXPECT_EQ(traced.toReceiver, toReceiver);
    // "old" stays at 4800 while "unread" and "late" are at 38400, matching the rate in effect when
    // each arrived.
    std::vector<TracedByte> toHost = Traced(4800, "OK\r\nold");
    for (const TracedByte& b : Traced(38400, "unreadlate")) toHost.push_back(b);
    EXPECT_EQ(traced.toHost, toHost);
    // The order matters: each count of unread bytes comes just before the discard or close that
    // dropped them.
    const std::vector<std::string> notes = {
        "test run",
        "COM2: opened (" + pty.path + ")",
        "COM2: settings 4800 8N1, word 0x0001",
        "COM2: time-outs (ms): read gap 0, read 0 a byte + 1000, write 0 a byte + 0",
        "COM2: DTR on (refused: no modem lines)",
        "COM2: settings 38400 8N1, word 0x0001",
        "COM2: 6 bytes above came in and were not read before the discard",
        "COM2: discard transmit and receive queues",
        "COM2: 4 bytes above came in and were not read before the close",
        "COM2: closed",
        "COM2: (" + (folder.path / "gone").string() + ") did not open: No such file or directory (error 2)",
    };
    EXPECT_EQ(traced.notes, notes);
}
