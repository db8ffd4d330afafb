// Chains of GetToken over arbitrary text, and the handset date-time text.

#include "link/DateText.h"
#include "link/Token.h"

#include <cstdint>
#include <string>

// Thirteen delimiters and a step of 7 share no factor, so thirteen rounds in a row try each
// delimiter once. The input size picks the first: size 2 gives indexes 2, 9, 3.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) text += static_cast<wchar_t>(data[i]);

    static const wchar_t* const kDelimiters[] = {L",", L",\"", L": ", L"\r", L"\",", L";", L"\",\"", L":",
                                                 L"\"", L"[", L"]", L"-", L"),"};
    const wchar_t* p = text.c_str();
    CString token;
    int value = 0;
    std::uint32_t u = 0;
    // The chain ends when GetToken returns null or after 64 rounds, and k % 3 rotates through the
    // text, signed and unsigned overloads.
    for (std::size_t k = 0; p && k < 64; ++k) {
        const wchar_t* d = kDelimiters[(k * 7 + size) % std::size(kDelimiters)];
        switch (k % 3) {
        case 0: p = zdz::GetToken(p, d, token); break;
        case 1: p = zdz::GetToken(p, d, &value); break;
        default: p = zdz::GetToken(p, d, &u); break;
        }
    }
    COleDateTime t;
    zdz::TimePhone2Pc(CString(text), t);
    CString back;
    zdz::TimePc2Phone(t, back);
    if (t.GetStatus() == COleDateTime::valid && back.GetLength() != 15) __builtin_trap();
    return 0;
}
