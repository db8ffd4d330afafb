/*
 * Wraps a payload for the wire and unwraps what comes back. StuffFrame takes the checksum of the
 * plain payload, appends its complement and escapes both. CheckFrameEnd undoes the escapes, runs
 * the same checksum over payload and FCS together and compares it with the fixed residue kFcsGood.
 * Both directions share FcsStep and kFcsInit, so a change to either alters what is sent and what
 * is accepted.
 */
#include "link/Frame.h"

#include <algorithm>
#include <array>

namespace zdz {

namespace {

// Entry b is what byte b leaves after eight shifts, low bit first, with the reflected polynomial
// 0x8408; entry 1 comes out as 0x1189.
constexpr std::array<std::uint16_t, 256> MakeFcsTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned v = b;
        for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0x8408 : v >> 1;
        table[b] = static_cast<std::uint16_t>(v);
    }
    return table;
}

constexpr auto kFcsTable = MakeFcsTable();

std::uint16_t FcsStep(std::uint16_t fcs, unsigned char byte) {
    return static_cast<std::uint16_t>((fcs >> 8) ^ kFcsTable[(fcs ^ byte) & 0xFF]);
}

}  // namespace

std::uint16_t Fcs16(std::uint16_t fcs, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) fcs = FcsStep(fcs, bytes[i]);
    return fcs;
}

std::vector<unsigned char> StuffFrame(const unsigned char* payload, std::size_t count) {
    const std::uint16_t fcs = static_cast<std::uint16_t>(~Fcs16(kFcsInit, payload, count));
    std::vector<unsigned char> out;
    // Worst case: each payload and FCS byte is escaped and takes two. 0x7E becomes 7D 5E. The
    // closing flag is not added here.
    out.reserve(2 * (count + 2));
    const auto put = [&out](unsigned char b) {
        if (b == kFrameFlag || b == kFrameEscape) {
            out.push_back(kFrameEscape);
            out.push_back(static_cast<unsigned char>(b ^ 0x20));
        } else {
            out.push_back(b);
        }
    };
    for (std::size_t i = 0; i < count; ++i) put(payload[i]);
    put(static_cast<unsigned char>(fcs & 0xFF));
    put(static_cast<unsigned char>(fcs >> 8));
    return out;
}

int CheckFrameEnd(unsigned char* received, std::size_t count, int& flag1) {
    if (count == 0 || received[count - 1] != kFrameFlag) {
        flag1 = 1;
        return 1;
    }
    // Unstuffed into a copy, because received must keep its raw bytes if the checksum fails.
    std::vector<unsigned char> work;
    work.reserve(count);
    // The flag and the FCS take at least three wire bytes, so this bounds the payload.
    const std::size_t kept = count >= 3 ? count - 3 : 0;
    std::size_t limit = count;
    bool escaped = false;
    std::uint16_t fcs = kFcsInit;
    for (std::size_t i = 0; i < limit; ++i) {
        unsigned char b = received[i];
        if (escaped) {
            escaped = false;
            b ^= 0x20;
        } else if (b == kFrameEscape) {
            escaped = true;
            continue;
        } else if (b == kFrameFlag) {
            if (fcs != kFcsGood) return 0;  // bad frame: the raw bytes stay for the caller
            // At the last byte this ends the loop, as i is already past count - 3.
            limit = kept;
            continue;
        }
        fcs = FcsStep(fcs, b);
        work.push_back(b);
    }
    // The payload without its two FCS bytes; the rest of the kept area is cleared so that no
    // FCS byte is read as payload when escapes made the frame shorter than its wire form.
    const std::size_t payload = std::min(work.size() >= 2 ? work.size() - 2 : 0, kept);
    // Wire 7D 5E 01, two plain FCS bytes and 7E: count is 6, kept 3, work holds 4 bytes, the
    // payload is 7E 01 and received[2] is cleared.
    std::copy_n(work.begin(), payload, received);
    std::fill(received + payload, received + kept, 0);
    flag1 = 0;
    return 0;
}

}  // namespace zdz
