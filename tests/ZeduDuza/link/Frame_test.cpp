#include "app/BaseApp.h"
#include "link/Frame.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// EncodeCRC + EncodeEndChar over a payload, in a buffer with the room the caller must give.
Bytes Encode(const Bytes& payload) {
    CBaseApp app;
    Bytes frame(payload);
    frame.resize(2 * payload.size() + 5);
    DWORD length = static_cast<DWORD>(payload.size());
    EXPECT_EQ(app.EncodeCRC(frame.data(), length), 1);
    app.EncodeEndChar(frame.data(), length);
    frame.resize(length);
    return frame;
}

}  // namespace

TEST(Fcs16, KnownValues) {
    const Bytes digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The published CRC-16/X.25 check value.
    EXPECT_EQ(static_cast<std::uint16_t>(~zdz::Fcs16(zdz::kFcsInit, digits.data(), digits.size())), 0x906E);
    // Over payload and FCS the register holds the good-FCS residue.
    Bytes withFcs(digits);
    withFcs.push_back(0x6E);
    withFcs.push_back(0x90);
    EXPECT_EQ(zdz::Fcs16(zdz::kFcsInit, withFcs.data(), withFcs.size()), 0xF0B8);
}

TEST(EncodeCRC, FramesByTheBook) {
    struct Case { Bytes payload; Bytes frame; };
    const Case cases[] = {
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x6E, 0x90, 0x7E}},
        {{0x7E, 0x01}, {0x7D, 0x5E, 0x01, 0x1A, 0x74, 0x7E}},
        {{}, {0x00, 0x00, 0x7E}},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.payload), c.frame);
}

TEST(CheckFrameEnd, AcceptsWhatTheEncoderBuilds) {
    for (const std::size_t size : {1u, 2u, 9u, 300u, 8192u, 20000u}) {
        Bytes payload(size);
        std::iota(payload.begin(), payload.end(), 0);  // every byte value, 0x7D and 0x7E included
        Bytes frame = Encode(payload);
        int flag1 = 9;
        ASSERT_EQ(zdz::CheckFrameEnd(frame.data(), frame.size(), flag1), 0) << size;
        EXPECT_EQ(flag1, 0);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame.begin())) << size;
        // Past the payload the kept area holds no FCS byte.
        for (std::size_t i = payload.size(); i + 3 < frame.size(); ++i) EXPECT_EQ(frame[i], 0) << size;
    }
}

TEST(CheckFrameEnd, WaitsForTheFlagAndLeavesABadFrameRaw) {
    Bytes partial{0x01, 0x02};
    int flag1 = 0;
    EXPECT_EQ(zdz::CheckFrameEnd(partial.data(), partial.size(), flag1), 1);
    EXPECT_EQ(flag1, 1);
    flag1 = 0;
    EXPECT_EQ(zdz::CheckFrameEnd(partial.data(), 0, flag1), 1);

    Bytes bad = Encode({0x10, 0x20, 0x30});
    bad[1] ^= 0xFF;
    const Bytes before = bad;
    flag1 = 7;
    EXPECT_EQ(zdz::CheckFrameEnd(bad.data(), bad.size(), flag1), 0);
    EXPECT_EQ(flag1, 7);
    EXPECT_EQ(bad, before);

    Bytes flagOnly{0x7E};
    EXPECT_EQ(zdz::CheckFrameEnd(flagOnly.data(), flagOnly.size(), flag1), 0);
    EXPECT_EQ(flagOnly, Bytes{0x7E});
}
