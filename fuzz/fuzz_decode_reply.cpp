// Reply bytes to the wide text of the response buffer, in text and frame mode, at any buffer size.

#include "conmgr/Transport.h"
#include "framework/CString.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the buffer, so that every cut position is tried.
    const std::size_t capacity = 1 + data[0] % 64;
    const auto* bytes = data + 1;
    const std::size_t count = size - 1;
    const std::wstring whole = FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), count));

    auto big = std::make_unique<wchar_t[]>(count + 1);
    const std::size_t n = conmgr::DecodeReply(bytes, count, false, big.get(), count + 1);
    if (std::wstring(big.get(), n) != whole || big[n] != L'\0') __builtin_trap();

    // Exact-size buffers, so that a write past the end is caught.
    auto cut = std::make_unique<wchar_t[]>(capacity);
    const std::size_t m = conmgr::DecodeReply(bytes, count, false, cut.get(), capacity);
    if (m >= capacity || cut[m] != L'\0' || whole.compare(0, m, cut.get(), m) != 0) __builtin_trap();

    const std::size_t f = conmgr::DecodeReply(bytes, count, true, cut.get(), capacity);
    if (f != std::min(count, capacity - 1)) __builtin_trap();
    for (std::size_t i = 0; i < f; ++i)
        if (cut[i] != static_cast<wchar_t>(bytes[i])) __builtin_trap();
    return 0;
}
