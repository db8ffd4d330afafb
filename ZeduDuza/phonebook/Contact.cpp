// Number-type codings and the dynamic-field number text ("[3]0123").

#include "phonebook/PhonebookSession.h"
#include "link/Token.h"

#include <charconv>
#include <iterator>
#include <string>
#include <utility>


// A code outside the coding gives -1 towards the PC and 16 towards the handset; handset code 3
// becomes PC code 5.
int zdz::PhonebookSession::ReGenerateType(int code, ETargetType target) {
    return target == TARGET_PC ? zdz::HandsetToPcType(code, -1) : zdz::PcToHandsetType(code, 16);
}

bool zdz::PhonebookSession::RowsKeepTypes() const {
    return CurrentPhone().GetModel().IsEmpty() || CurrentPhone().PboUseDynamicFields();
}

void zdz::PhonebookSession::MakeItemType(CPboItem& item) {
    for (int k = 1; k <= 5; ++k) {
        if (item.NumberType(k) <= 0) continue;
        // Built by hand, in one allocation: it runs for every number of every row stored.
        char code[12];
        const char* const codeEnd = std::to_chars(code, std::end(code), item.NumberType(k)).ptr;
        std::wstring typed;
        typed.reserve(static_cast<std::size_t>(codeEnd - code) + 2 + item.Number(k).str().size());
        typed += L'[';
        typed.append(static_cast<const char*>(code), codeEnd);
        typed += L']';
        typed += item.Number(k).str();
        item.Number(k) = CString(std::move(typed));
    }
}

// "[3]0123" gives type 3 and number "0123"; a null rest gives an empty number.
void zdz::PhonebookSession::ParseDFNumber(const wchar_t* text, int& type, CString& number) {
    CString ahead;
    const wchar_t* rest = zdz::GetToken(text, L"[", ahead);
    CString code;
    rest = zdz::GetToken(rest, L"]", code);
    type = zdz::ParseDecimal(code);
    number = rest ? CString(rest) : CString();
}
