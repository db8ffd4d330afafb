#pragma once
// The wide string value type every text of the library travels in.

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_str(text ? text : L"") {}
    CString(const wchar_t* text, int length) : m_str(text ? text : L"", text && length > 0 ? static_cast<size_t>(length) : 0) {}
    CString(std::wstring text) : m_str(std::move(text)) {}
    CString(std::wstring_view text) : m_str(text) {}
    explicit CString(wchar_t ch, int repeat = 1) : m_str(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}

    // printf-style formatting with wide formats; %s and %c take wide arguments.
    // CString arguments may be passed directly: they are handed on as const wchar_t*.
    template <class... Args>
    void Format(const wchar_t* format, const Args&... args) { FormatRaw(format, Pass(args)...); }
    void FormatV(const wchar_t* format, va_list args);

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const wchar_t* GetString() const { return m_str.c_str(); }
    operator const wchar_t*() const { return m_str.c_str(); }
    const std::wstring& str() const { return m_str; }
    wchar_t GetAt(int i) const;

    // -1 when absent; a start past the end finds nothing.
    int Find(const wchar_t* sub, int start = 0) const;
    int Find(wchar_t ch, int start = 0) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    CString& MakeUpper();
    CString& MakeLower();
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Replace(wchar_t oldChar, wchar_t newChar);
    int Remove(wchar_t ch);
    CString& Trim();

    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;

    CString& operator+=(const CString& other) { m_str += other.m_str; return *this; }
    CString& operator+=(const wchar_t* other) { if (other) m_str += other; return *this; }
    CString& operator+=(wchar_t ch) { m_str += ch; return *this; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend CString operator+(CString a, const wchar_t* b) { a += b; return a; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_str == (b ? b : L""); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

private:
    template <class T>
    static auto Pass(const T& value) {
        if constexpr (std::is_same_v<T, CString>) return value.GetString();
        else if constexpr (std::is_same_v<T, std::wstring>) return value.c_str();
        else return value;
    }
    void FormatRaw(const wchar_t* format, ...);

    std::wstring m_str;
};

// One character read from UTF-8 bytes: its value and how many bytes it took. A byte that
// starts no valid sequence (a stray continuation, a cut, an overlong form, a surrogate, a value
// past Unicode) stands for itself, as Latin-1, and takes one byte. n must be at least 1.
struct Utf8Char {
    char32_t value;
    std::size_t length;
};
Utf8Char DecodeUtf8Char(const unsigned char* p, std::size_t n);

// Writes one character as UTF-8 into out (room for 4 bytes) and returns how many bytes it
// took. A surrogate or a value past Unicode becomes U+FFFD.
std::size_t EncodeUtf8Char(char32_t c, char* out);

// UTF-8 conversions at the edges of the system (files, databases, the terminal).
std::string ToUtf8(std::wstring_view text);
// The same into a buffer kept from call to call (out is replaced, its capacity reused).
void ToUtf8(std::wstring_view text, std::string& out);
std::wstring FromUtf8(std::string_view bytes);  // invalid bytes are kept as Latin-1 characters
// Whether every byte is part of a valid UTF-8 sequence (FromUtf8 then keeps no byte as Latin-1).
bool IsUtf8(std::string_view bytes);
