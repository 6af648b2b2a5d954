// SPDX-License-Identifier: GPL-2.0-or-later
// The loader upload: the bytes on the wire, the percentages and bar steps, and the boxes of every
// failed or short call, with the upload going on after each.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/MemoryFiles.h"
#include "tests/transfer/TransferFixture.h"
#include "updatefiles/LoaderImage.h"
#include "updatetool/state/ProgramState.h"
#include "updatetool/transfer/LoaderUpload.h"

using testing_support::FakeSerialFaults;
using testing_support::MemoryFile;
using testing_support::MemoryFileFaults;
using testing_support::TransferFixture;

namespace {

// Tests the loader upload against a simulated receiver in loader-upload mode. Each case resets the
// fixture, puts an in-memory image in place with optional read faults, opens the port at 115200,
// applies any write faults and runs TransmitTargetLoader. The checks then read what the fixture
// recorded: the concatenated bytes written, the number of write calls, the status texts and bar
// positions seen at each write, the message boxes, and the image the receiver took. Header and
// Trailer build the framing expected around the image, and ReadsFailFrom and ReadShortAt build
// file faults keyed by a zero-based read call index.
class LoaderUpload : public TransferFixture {
protected:
    void upload(const std::string& image, MemoryFileFaults fileFaults = {},
                const std::function<void(FakeSerialFaults&)>& portFaults = {}) {
        // freshCase releases every file, so it must run before loaderFile is set, or the new image
        // would be dropped.
        freshCase(receiverIn(sim::Mode::LoaderUpload));
        loaderFile = std::make_unique<MemoryFile>(image, fileFaults);
        openGpsPortAt115200();
        // Port faults are applied only after the port is open and at 115200, so they hit the
        // upload's own writes and not the opening or the baud change.
        if (portFaults) portFaults(ports->faults());
        TransmitTargetLoader();
    }
    // The status texts after the step's own first text.
    std::vector<std::wstring> percents() const {
        std::vector<std::wstring> texts = statusTexts();
        // An empty list is reported as a failure here rather than erased from, which would be
        // undefined.
        EXPECT_FALSE(texts.empty());
        if (!texts.empty()) {
            EXPECT_EQ(texts.front(), L"Transmitting target loader binary file..");
            texts.erase(texts.begin());
        }
        return texts;
    }
};

std::string Header(uint32_t size) {
    // The list constructor keeps the zero byte, which a construction from a string literal would
    // stop at. The size follows big-endian, so Header(3) is 'S', 0, 0, 0, 0, 3: six bytes.
    return std::string{'S', '\0'} + static_cast<char>(size >> 24) + static_cast<char>(size >> 16) +
           static_cast<char>(size >> 8) + static_cast<char>(size);
}

const std::string Trailer(4, '\0');

// Reads fail from this zero-based call on, so ReadsFailFrom(1) lets the first read through and
// fails the second and every later one.
MemoryFileFaults ReadsFailFrom(uint32_t call) {
    MemoryFileFaults f;
    f.readFailsFrom = call;
    return f;
}

// Only the read call with this zero-based index moves nothing; the calls around it read normally.
MemoryFileFaults ReadShortAt(uint32_t call) {
    MemoryFileFaults f;
    f.shortReadAt = call;
    return f;
}

}  // namespace

TEST_F(LoaderUpload, SendsHeaderImageAndTrailerWithNothingBetween) {
    const auto shipped = updatefiles::LoaderImage::make();
    struct Case {
        const char* legend;
        std::string image;
        std::string header;
        int barSteps;
    } cases[] = {
        {"empty image: header with length 0 and the trailer, the bar untouched", "", Header(0), 0},
        {"3 bytes", "abc", Header(3), 3},
        {"the shipped size: its length big-endian", std::string(shipped.begin(), shipped.end()),
         std::string("\x53\x00\x00\x00\x37\xEC", 6), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        upload(c.image);
        EXPECT_EQ(wire(), c.header + c.image + Trailer);
        // One write for the header, one per image byte, one for the trailer: an empty image still
        // makes two writes.
        EXPECT_EQ(ports->writes().size(), 1 + c.image.size() + 1) << "one write per image byte";
        EXPECT_EQ(barPosition(), c.barSteps);
        EXPECT_TRUE(boxTexts().empty());
        EXPECT_EQ(ports->receiver().loaderImage(), std::vector<uint8_t>(c.image.begin(), c.image.end()));
    }
}

TEST_F(LoaderUpload, PercentagesAreShownOnceEachWithOneBarStepEach) {
    upload("abc");
    // Each percentage is the bytes sent times 100 over the size, so with 3 bytes: 100/3 gives 33,
    // 200/3 gives 66, 300/3 gives 100, and the bar moves one step per text.
    EXPECT_EQ(percents(), (std::vector<std::wstring>{L"33%", L"66%", L"100%"}));
    EXPECT_EQ(barPositions(), (std::vector<int>{0, 1, 2, 3}));

    const auto shipped = updatefiles::LoaderImage::make();
    upload(std::string(shipped.begin(), shipped.end()));
    std::vector<std::wstring> texts;
    std::vector<int> bars{0};
    // The shipped image has more bytes than 100, so many bytes share one percentage, yet every
    // value from 1 to 100 must appear once and the bar must climb one step at a time to 100.
    for (int p = 1; p <= 100; ++p) {
        texts.push_back(std::to_wstring(p) + L"%");
        bars.push_back(p);
    }
    EXPECT_EQ(percents(), texts);
    EXPECT_EQ(barPositions(), bars);

    upload("");
    // An empty image sends only the header and trailer and shows no percentage at all.
    EXPECT_EQ(percents(), std::vector<std::wstring>{});
}

TEST_F(LoaderUpload, EveryFailedOrShortCallShowsItsBoxesAndTheUploadGoesOn) {
    const std::wstring upload_ = L"Error.. Incorrect upload of target loader file";
    const std::wstring cannotRead = L"Error.. Cannot receive from file";
    const std::wstring cannotWrite = L"Error.. Cannot transmit to UART";
    const std::wstring shortWrite = L"Error.. Incorrect transmit to UART";
    struct Case {
        const char* legend;
        std::function<void(FakeSerialFaults&)> port;
        MemoryFileFaults file;
        std::string wire;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {"every write fails and moves nothing: two boxes per call",
         [](auto& f) { f.writeFails = true; }, {}, "",
         {upload_, upload_, cannotWrite, shortWrite, cannotWrite, shortWrite, cannotWrite, shortWrite}},
        {"writes move at most 3 bytes: the header and the trailer are short",
         [](auto& f) { f.shortWrite = 3; }, {}, std::string("S\0\0", 3) + "ab" + std::string(3, '\0'),
         {upload_, shortWrite}},
        {"the second read fails: the first byte goes out again",
         {}, ReadsFailFrom(1), Header(2) + "aa" + Trailer, {cannotRead, upload_}},
        {"every read fails: the header's 'S' goes out in their place",
         {}, ReadsFailFrom(0), Header(2) + "SS" + Trailer, {cannotRead, upload_, cannotRead, upload_}},
        {"a read that moves nothing: one box, the previous byte again",
         {}, ReadShortAt(1), Header(2) + "aa" + Trailer, {upload_}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        upload("ab", c.file, c.port);
        EXPECT_EQ(wire(), c.wire);
        EXPECT_EQ(boxTexts(), c.boxes);
        for (const auto& box : boxes.boxes()) EXPECT_EQ(box.title, L"Update");
        // Whatever failed, every byte is counted, so the last percentage shown is still 100%.
        EXPECT_EQ(statusText.Get(), L"100%") << "the percentages go on whatever failed";
    }
}
