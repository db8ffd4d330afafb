// The completion test over arbitrary received bytes, in text and in frame mode.

#include "link/Completion.h"
#include "link/Frame.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exact-size copies, so that any read or write past the bytes is caught.
    auto text = std::make_unique<unsigned char[]>(size + 1);
    std::memcpy(text.get(), data, size);
    int flag1 = 0;
    zdz::CheckTextEnd(text.get(), size, flag1);

    auto frame = std::make_unique<unsigned char[]>(size ? size : 1);
    std::memcpy(frame.get(), data, size);
    zdz::CheckFrameEnd(frame.get(), size, flag1);

    // What the encoder builds, the completion test accepts with the payload intact.
    auto stuffed = zdz::StuffFrame(data, size);
    stuffed.push_back(zdz::kFrameFlag);
    if (zdz::CheckFrameEnd(stuffed.data(), stuffed.size(), flag1) != 0 || flag1 != 0 ||
        std::memcmp(stuffed.data(), data, size) != 0)
        __builtin_trap();
    return 0;
}
