// Number-type codings and the dynamic-field number text ("[3]0123").

#include "phonebook/PhonebookSession.h"
#include "link/Token.h"

#include <utility>


int zdz::PhonebookSession::ReGenerateType(int code, ETargetType target) {
    return target == TARGET_PC ? zdz::HandsetToPcType(code, -1) : zdz::PcToHandsetType(code, 16);
}

bool zdz::PhonebookSession::RowsKeepTypes() const {
    return CurrentPhone().GetModel().IsEmpty() || CurrentPhone().PboUseDynamicFields();
}

void zdz::PhonebookSession::MakeItemType(CPboItem& item) {
    for (int k = 1; k <= 5; ++k) {
        if (item.NumberType(k) <= 0) continue;
        CString typed;
        typed.Format(L"[%d]%s", item.NumberType(k), item.Number(k));
        item.Number(k) = std::move(typed);
    }
}

void zdz::PhonebookSession::ParseDFNumber(const wchar_t* text, int& type, CString& number) {
    CString ahead;
    const wchar_t* rest = zdz::GetToken(text, L"[", ahead);
    CString code;
    rest = zdz::GetToken(rest, L"]", code);
    type = zdz::ParseDecimal(code);
    number = rest ? CString(rest) : CString();
}
