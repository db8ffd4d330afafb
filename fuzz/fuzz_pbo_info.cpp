// The two memory-information replies over arbitrary text: never a negative count, and a
// refusal is never read as an answer.

#include "link/Completion.h"
#include "phonebook/PboWire.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::wstring reply;
    for (std::size_t i = 1; i < size; ++i) reply += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]);
    SPboInfo info{};
    const bool read = (data[0] & 1) ? zdz::pbo::ParseSimInfo(reply.c_str(), info) : zdz::pbo::ParseMemoryInfo(reply.c_str(), info);
    if (read && (info.nSlots < 0 || info.nUsed < 0)) __builtin_trap();
    if (read && zdz::IsErrorAnswer(reply.c_str())) __builtin_trap();
    if (!read && (info.nSlots != 0 || info.nUsed != 0)) __builtin_trap();
    return 0;
}
