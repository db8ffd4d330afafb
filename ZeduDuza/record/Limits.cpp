#include "record/Limits.h"

#include <cwctype>
#include <string>

namespace zdz {

CString CutToLimit(const CString& text, int limit) { return limit > 0 ? text.Left(limit) : text; }
bool ExceedsLimit(const CString& text, int limit) { return limit > 0 && text.GetLength() > limit; }

bool IsLongRecordModel(const CString& model, ModelCase form) {
    // Asked for every record: the model is read where it stands, not copied and cased. Its
    // first "R204" (any case of the letter, when asked upper-cased) after its first character.
    const std::wstring& name = model.str();
    const auto isR = [form](wchar_t c) {
        if (c == L'R') return true;
        if (form != ModelCase::Upper) return false;
        return c == L'r' || (c >= 0x80 && std::towupper(static_cast<wint_t>(c)) == L'R');
    };
    for (std::size_t at = 0; at + 4 <= name.size(); ++at)
        if (isR(name[at]) && name[at + 1] == L'2' && name[at + 2] == L'0' && name[at + 3] == L'4') return at > 0;
    return model.CompareNoCase(L"TX-310 NORTH_ALPHA") == 0;
}

}  // namespace zdz
