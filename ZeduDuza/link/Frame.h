#pragma once
// Diagnostic frames: FCS-16 (CRC-16/X.25), octet stuffing with 0x7D / XOR 0x20, closing flag 0x7E.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zdz {

inline constexpr std::uint16_t kFcsInit = 0xFFFF;
inline constexpr std::uint16_t kFcsGood = 0xF0B8;  // residue over payload and its FCS
inline constexpr unsigned char kFrameFlag = 0x7E;
inline constexpr unsigned char kFrameEscape = 0x7D;

std::uint16_t Fcs16(std::uint16_t fcs, const unsigned char* bytes, std::size_t count);

// Appends the FCS (low byte first) and stuffs payload and FCS.
std::vector<unsigned char> StuffFrame(const unsigned char* payload, std::size_t count);

// Completion test for a received frame: 1 (flag1 = 1) until the closing flag; then 0. A good
// frame leaves its payload at the start of received (flag1 = 0); a bad one leaves the bytes raw.
// Touches only received[0, count).
int CheckFrameEnd(unsigned char* received, std::size_t count, int& flag1);

}  // namespace zdz
