// The identification answers (AT+CGMI, AT+CGMM, AT+CGSN) over arbitrary reply text.

#include "vlcomn/StoredFiles.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto answer = vlcomn::ParseIdentityAnswer(text, L"AT+CGSN\r", L"+CGSN:");
    using Kind = vlcomn::IdentityAnswer::Kind;
    // A value names a file: it is never empty and never holds a line end or another control.
    if (answer.kind == Kind::Value) {
        if (answer.value.empty()) __builtin_trap();
        for (const wchar_t c : answer.value)
            if (c < 0x20 && c != L'\t') __builtin_trap();
    } else if (!answer.value.empty()) {
        __builtin_trap();
    }
    return 0;
}
