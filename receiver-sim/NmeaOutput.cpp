// SPDX-License-Identifier: GPL-2.0-or-later
#include "receiver-sim/NmeaOutput.h"

#include <cstdio>

#include "receiver-sim/Nmea.h"

namespace sim {

namespace {

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Treats January and February as the end of the previous year, so a leap day falls last in its
    // year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil; months come out 1 to 12 and days 1 to 31.
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// time holds 10 characters and date 6, each plus the terminator.
struct Utc {
    char time[16];  // hhmmss.000
    char date[8];   // ddmmyy
    unsigned day, month;
    int year;
};

Utc utcAt(uint64_t secondsSinceStart) {
    const int64_t t = NmeaOutput::unixSecondsAt(secondsSinceStart);
    const int64_t days = t / 86400;
    // secs is the second of the day: secondsSinceStart 3725 gives 46925 because the start is at
    // noon, printed as "130205.000".
    const int64_t secs = t % 86400;
    Utc utc{};
    civilFromDays(days, utc.year, utc.month, utc.day);
    std::snprintf(utc.time, sizeof utc.time, "%02d%02d%02d.000", static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    // % 100 keeps each field to two digits, so year 2031 prints as "31".
    std::snprintf(utc.date, sizeof utc.date, "%02u%02u%02d", utc.day % 100, utc.month % 100, utc.year % 100);
    return utc;
}

// Every sentence reports this same fixed position.
const char* const Latitude = "4807.0380,N";
const char* const Longitude = "01131.0000,E";

std::string gga(const Utc& u) {
    return nmea::frame(std::string("GPGGA,") + u.time + "," + Latitude + "," + Longitude +
                       ",1,08,1.0,545.4,M,46.9,M,,0000");
}
std::string gll(const Utc& u) {
    return nmea::frame(std::string("GPGLL,") + Latitude + "," + Longitude + "," + u.time + ",A");
}
// Satellite data never changes between seconds.
std::string gsa() { return nmea::frame("GPGSA,A,3,02,04,07,09,12,17,24,28,,,,,1.8,1.0,1.5"); }
// The eight satellites in view are split four per sentence, as GSV's count and index fields say.
std::string gsv1() { return nmea::frame("GPGSV,2,1,08,02,45,123,42,04,67,041,45,07,12,301,33,09,33,210,39"); }
std::string gsv2() { return nmea::frame("GPGSV,2,2,08,12,21,078,36,17,58,166,44,24,08,260,30,28,40,330,41"); }
std::string rmc(const Utc& u) {
    return nmea::frame(std::string("GPRMC,") + u.time + ",A," + Latitude + "," + Longitude + ",0.00,0.00," +
                       u.date + ",,");
}
std::string vtg() { return nmea::frame("GPVTG,0.00,T,,M,0.00,N,0.00,K"); }
std::string zda(const Utc& u) {
    char body[64];
    std::snprintf(body, sizeof body, "GPZDA,%s,%02u,%02u,%04d,,", u.time, u.day, u.month, u.year);
    return nmea::frame(body);
}

// Period 0 turns a message off; period 5 sends it at indexes 0, 5, 10, so index 0 sends every
// enabled message.
bool due(uint8_t period, uint64_t index) { return period != 0 && index % period == 0; }

}  // namespace

int64_t NmeaOutput::unixSecondsAt(uint64_t secondsSinceStart) {
    // secondsSinceStart 0 maps to 12:00:00 of a fixed day, so output times never depend on the
    // host clock.
    return daysFromCivil(2006, 3, 15) * 86400 + 12 * 3600 + static_cast<int64_t>(secondsSinceStart);
}

// An unknown message number returns false and leaves every period unchanged.
bool NmeaOutput::setPeriod(int message, uint8_t seconds) {
    switch (message) {
    case Gga: periods_.gga = seconds; return true;
    case Gll: periods_.gll = seconds; return true;
    case Gsa: periods_.gsa = seconds; return true;
    case Gsv: periods_.gsv = seconds; return true;
    case Rmc: periods_.rmc = seconds; return true;
    case Vtg: periods_.vtg = seconds; return true;
    case Zda: periods_.zda = seconds; return true;
    default: return false;
    }
}

std::string NmeaOutput::second(uint64_t index, uint64_t secondsSinceStart, const std::string& announcement,
                              const std::string& versionLine) {
    const Utc u = utcAt(secondsSinceStart);
    std::string out;
    // The long-line filler has its own generator, so the garbage after lines follows the same
    // sequence whether long lines are on or off.
    if (longLines_) {
        // "$" + the 15 characters before the filler + "*hh" + CR: 20 bytes besides the filler.
        append(out, nmea::frame("GPTXT,01,01,02," + longJunk_.text(LongLineMin - 20, LongLineMax - 20)));
    }
    // Announcement and version line arrive already framed and go out before the periodic
    // sentences, which follow in a fixed GGA to ZDA order.
    if (!announcement.empty()) append(out, announcement);
    if (!versionLine.empty()) append(out, versionLine);
    if (due(periods_.gga, index)) append(out, gga(u));
    if (due(periods_.gll, index)) append(out, gll(u));
    if (due(periods_.gsa, index)) append(out, gsa());
    if (due(periods_.gsv, index)) {
        append(out, gsv1());
        append(out, gsv2());
    }
    if (due(periods_.rmc, index)) append(out, rmc(u));
    if (due(periods_.vtg, index)) append(out, vtg());
    if (due(periods_.zda, index)) append(out, zda(u));
    return out;
}

// Sends the one message whatever its period; an unknown number gives an empty string.
std::string NmeaOutput::one(int message, uint64_t secondsSinceStart) {
    const Utc u = utcAt(secondsSinceStart);
    std::string out;
    switch (message) {
    case Gga: append(out, gga(u)); break;
    case Gll: append(out, gll(u)); break;
    case Gsa: append(out, gsa()); break;
    case Gsv: append(out, gsv1()); append(out, gsv2()); break;
    case Rmc: append(out, rmc(u)); break;
    case Vtg: append(out, vtg()); break;
    case Zda: append(out, zda(u)); break;
    default: break;
    }
    return out;
}

std::string NmeaOutput::versionLine(const std::string& version, const std::string& build) {
    // Version "2.3" and build "1A2B3C4D" give "$PSRFTXT,Version:2.3-1A2B3C4D*hh" CR LF, whose "V"
    // at index 9 meets isVersionLineByToolRules.
    return nmea::frame("PSRFTXT,Version:" + version + "-" + build);
}

void NmeaOutput::append(std::string& out, const std::string& sentence) {
    out += sentence;
    // Junk plus CR LF forms its own line between sentences; it holds no "$", so it never starts a
    // sentence.
    if (garbage_) out += junk_.next() + "\r\n";
}

}  // namespace sim
