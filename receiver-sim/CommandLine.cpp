// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/CommandLine.h"

#include <getopt.h>

#include <charconv>

namespace sim {

namespace {

// The whole text must be one unsigned decimal number that fits 64 bits: "", "12x", "-1", "+5" and
// a run of 20 nines all fail.
bool toNumber(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && p == end;
}

// Only these six rates are accepted by --start-binary, --start-nmea and --baud-after-update.
bool isRate(uint64_t baud) {
    switch (baud) {
    case 4800: case 9600: case 19200: case 38400: case 57600: case 115200: return true;
    default: return false;
    }
}

}  // namespace

// One string with every option and the exit statuses; usageLine is the short form.
const char* CommandLine::usage() {
    return "usage: receiver-sim [OPTION]...\n"
           "Serves a simulated GPS receiver on a new pseudo-terminal; prints \"PTY <slave path>\" first.\n"
           "  --link PATH             also make PATH a symlink to the slave device\n"
           "  --trace FILE            write the human-readable byte trace to FILE as it goes\n"
           "  --loader FILE           write the last complete loader upload to FILE at exit\n"
           "  --flash FILE            keep the flash image in FILE (loaded at start, written at commit)\n"
           "  --initial-version TEXT  version reported while the flash holds no image\n"
           "  --start-binary RATE     start in SiRF binary at RATE instead of NMEA at 4800\n"
           "  --start-nmea RATE       start in NMEA at RATE instead of 4800\n"
           "  --start-loader          start with the loader running at 115200\n"
           "  --no-pacing             deliver bytes at once instead of 10 bits per byte at the rate\n"
           "  --baud-after-update N   firmware's SiRF binary rate after an update (115200, 57600, 38400)\n"
           "  --silent                send nothing at all\n"
           "  --no-version            NMEA output without version lines\n"
           "  --real-banner           pose as a real receiver: its version line\n"
           "                          \"$PSRFTXT,Version:GSW3.2.2_3.1.00.12-SDK003P1.01a\", and no line\n"
           "                          announcing the simulated receiver before it\n"
           "  --never-ack             the loader never answers a record\n"
           "  --refuse-record N       the loader refuses record N (1-based)\n"
           "  --long-refusal          refuse with \"SE:3 -- bad S-Record\" instead of \"SE\"\n"
           "  --no-return-to-nmea     ignore the switch to NMEA at every rate\n"
           "  --quiet-after-return-ms N  fall silent for good N ms after the first switch back to NMEA\n"
           "  --hang-up-after-ms N    close the pty master (and remove the --link) N ms after start\n"
           "  --hang-up-after-record N  the same once the loader has taken record N, before its answer leaves\n"
           "  --garbage               binary junk between NMEA lines and before acknowledgements\n"
           "  --long-lines            a text line of over 300 characters before each second's NMEA output\n"
           "  --help                  print this help and exit\n"
           "  --version               print the program's version and exit\n"
           "SIGTERM or SIGINT: writes the rest of the trace and exits 0.\n"
           "Exit status: 0 after SIGTERM or SIGINT, 1 when the pty, link, trace or flash file cannot\n"
           "be set up or written, 2 on a bad argument.\n";
}

const char* CommandLine::usageLine() { return "usage: receiver-sim [OPTION]... (receiver-sim --help lists them)"; }

namespace {

// Help equals 'h', so -h and --help land in the same case; the long-only values start at 1000,
// above any character code, so ':' or '?' from getopt_long never matches one.
enum Option : int {
    Help = 'h',
    Link = 1000, TraceFile, FlashFile, InitialVersion, StartBinary, StartLoader, NoPacing, BaudAfterUpdate, Silent,
    NoVersion, NeverAck, RefuseRecord, LongRefusal, NoReturnToNmea, HangUpAfterMs, Garbage, LoaderFile,
    HangUpAfterRecord, LongLines, ProgramVersion, QuietAfterReturnMs, RealBanner, StartNmea,
};

// The all-zero entry ends the table, for getopt_long and for nameOf alike.
const option longOptions[] = {
    {"help", no_argument, nullptr, Help},
    {"link", required_argument, nullptr, Link},
    {"trace", required_argument, nullptr, TraceFile},
    {"loader", required_argument, nullptr, LoaderFile},
    {"flash", required_argument, nullptr, FlashFile},
    {"initial-version", required_argument, nullptr, InitialVersion},
    {"version", no_argument, nullptr, ProgramVersion},
    {"start-binary", required_argument, nullptr, StartBinary},
    {"start-nmea", required_argument, nullptr, StartNmea},
    {"start-loader", no_argument, nullptr, StartLoader},
    {"no-pacing", no_argument, nullptr, NoPacing},
    {"baud-after-update", required_argument, nullptr, BaudAfterUpdate},
    {"silent", no_argument, nullptr, Silent},
    {"no-version", no_argument, nullptr, NoVersion},
    {"real-banner", no_argument, nullptr, RealBanner},
    {"never-ack", no_argument, nullptr, NeverAck},
    {"refuse-record", required_argument, nullptr, RefuseRecord},
    {"long-refusal", no_argument, nullptr, LongRefusal},
    {"no-return-to-nmea", no_argument, nullptr, NoReturnToNmea},
    {"quiet-after-return-ms", required_argument, nullptr, QuietAfterReturnMs},
    {"hang-up-after-ms", required_argument, nullptr, HangUpAfterMs},
    {"hang-up-after-record", required_argument, nullptr, HangUpAfterRecord},
    {"garbage", no_argument, nullptr, Garbage},
    {"long-lines", no_argument, nullptr, LongLines},
    {nullptr, 0, nullptr, 0},
};

// Turns a value returned by getopt_long back into its long name for messages; values outside the
// table, such as ':' and '?', give "?".
const char* nameOf(int option) {
    for (const struct option& o : longOptions)
        if (o.name && o.val == option) return o.name;
    return "?";
}

}  // namespace

// Only pacing is given a default here; every other field keeps what the caller put in options, and
// a later option overrides an earlier one, so --start-binary 9600 --start-loader starts in the
// loader. --help and --version only set flags, and parsing goes on.
bool CommandLine::parse(const std::vector<std::string>& args, ProgramOptions& options, std::string& error) {
    options.model.pacing = true;
    // getopt_long skips argv[0], so a program name goes first; copies owns the strings whose
    // buffers argv points into, and must outlive the loop.
    std::vector<std::string> copies = {"receiver-sim"};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    // argv ends with a null entry, as getopt_long expects.
    argv.push_back(nullptr);
    // Counts the program name but not the null entry.
    const int argc = static_cast<int>(copies.size());

    // getopt_long keeps its place in globals: start afresh, and let us word the messages.
    optind = 0;
    opterr = 0;
    int option = 0;
    int index = 0;
    // The leading ':' in the short options makes a missing value come back as ':' rather than '?',
    // so the two errors get their own messages.
    while ((option = getopt_long(argc, argv.data(), ":h", longOptions, &index)) != -1) {
        // Worked out before the switch for the number errors, e.g. "--hang-up-after-ms: not a
        // number: 5s".
        const std::string name = std::string("--") + nameOf(option);
        const std::string text = optarg ? optarg : "";
        uint64_t n = 0;
        // Writes the message itself, so each case only returns false on failure.
        auto number = [&](uint64_t& out) {
            if (toNumber(text, out)) return true;
            error = name + ": not a number: " + text;
            return false;
        };
        switch (option) {
        case Help: options.help = true; break;
        case ProgramVersion: options.version = true; break;
        case Link: options.linkPath = text; break;
        case TraceFile: options.traceFile = text; break;
        case LoaderFile: options.loaderFile = text; break;
        case FlashFile: options.model.flashFile = text; break;
        case InitialVersion: options.model.initialVersion = text; break;
        case StartBinary:
            // The number check comes before the rate check, so "fast" gets "not a number" and 1200
            // gets "unknown rate 1200".
            if (!number(n)) return false;
            if (!isRate(n)) {
                error = "--start-binary: unknown rate " + std::to_string(n);
                return false;
            }
            options.model.startState = static_cast<uint32_t>(Mode::SirfBinary);
            options.model.startBinaryBaud = static_cast<uint32_t>(n);
            break;
        case StartNmea:
            if (!number(n)) return false;
            if (!isRate(n)) {
                error = "--start-nmea: unknown rate " + std::to_string(n);
                return false;
            }
            options.model.startState = static_cast<uint32_t>(Mode::Nmea);
            options.model.startNmeaBaud = static_cast<uint32_t>(n);
            break;
        // No rate is taken: the loader's rate is not set here.
        case StartLoader: options.model.startState = static_cast<uint32_t>(Mode::LoaderRunning); break;
        // The only way to turn pacing off, since parse set it on above.
        case NoPacing: options.model.pacing = false; break;
        case BaudAfterUpdate:
            if (!number(n)) return false;
            if (!isRate(n)) {
                error = "--baud-after-update: unknown rate " + std::to_string(n);
                return false;
            }
            // Checked like the start rates, with all six accepted.
            options.model.faults.firmwareBaud = static_cast<uint32_t>(n);
            break;
        case Silent: options.model.faults.silent = true; break;
        case NoVersion: options.model.faults.noVersionLine = true; break;
        case RealBanner: options.model.faults.realBanner = true; break;
        case NeverAck: options.model.faults.neverAcknowledge = true; break;
        case RefuseRecord:
            if (!number(n)) return false;
            // Stored as int, so 1 to 0x7FFFFFFF is the range; 0 and larger numbers get the same
            // message.
            if (n == 0 || n > 0x7FFFFFFF) {
                error = "--refuse-record: record numbers start at 1";
                return false;
            }
            options.model.faults.refuseRecord = static_cast<int>(n);
            break;
        case LongRefusal: options.model.faults.longRefusal = true; break;
        case NoReturnToNmea: options.model.faults.noReturnToNmea = true; break;
        case QuietAfterReturnMs:
            if (!number(n)) return false;
            // Zero is refused here, while --hang-up-after-ms below takes 0.
            if (n == 0) {
                error = "--quiet-after-return-ms: give 1 or more";
                return false;
            }
            // Milliseconds, kept as the full 64-bit value.
            options.model.faults.quietAfterReturnMs = n;
            break;
        case HangUpAfterMs:
            if (!number(n)) return false;
            options.model.faults.hangUpAfterMs = n;
            break;
        case HangUpAfterRecord:
            if (!number(n)) return false;
            // Record numbers count from 1, as for --refuse-record, but this one is kept as 64 bits
            // with no upper limit.
            if (n == 0) {
                error = "--hang-up-after-record: record numbers start at 1";
                return false;
            }
            options.model.faults.hangUpAfterRecord = n;
            break;
        case Garbage: options.model.faults.garbageBetweenLines = true; break;
        case LongLines: options.model.faults.longLines = true; break;
        case ':':
            // optind has moved past the option, so argv[optind - 1] is the word that lacks its
            // value: "--link" at the end gives "--link needs a value".
            error = std::string(argv[static_cast<size_t>(optind) - 1]) + " needs a value";
            return false;
        default:
            // An unknown option: the word just read is quoted back.
            error = "unknown argument: " + std::string(argv[static_cast<size_t>(optind) - 1]);
            return false;
        }
    }
    // getopt_long, permuting by default, leaves non-option words after the options, and the first
    // one is refused: "receiver-sim foo" gives "unknown argument: foo".
    if (optind < argc) {
        error = "unknown argument: " + std::string(argv[static_cast<size_t>(optind)]);
        return false;
    }
    return true;
}

}  // namespace sim
