// The error-answer test over arbitrary reply text: an error line anywhere, never a field.

#include "framework/CString.h"
#include "link/Completion.h"

#include <cstdint>
#include <cwchar>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A reply ends at its first NUL, as the response buffer does.
    std::wstring text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    text.resize(std::wcslen(text.c_str()));
    const bool error = zdz::IsErrorAnswer(text.c_str());
    // Whatever comes before, a reply that ends in an error line is an error answer.
    if (!zdz::IsErrorAnswer((text + L"\r\nERROR\r\n").c_str())) __builtin_trap();
    // Text that holds no "ERROR" at all cannot be one.
    if (error && text.find(L"ERROR") == std::wstring::npos) __builtin_trap();
    return 0;
}
