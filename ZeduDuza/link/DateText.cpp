#include "link/DateText.h"

#include "link/Token.h"

namespace zdz {

void TimePhone2Pc(const CString& text, COleDateTime& result) {
    // 20071231T235959: fields by position, the 9th character skipped whatever it is.
    const auto field = [&text](int first, int count) { return ParseDecimal(text.Mid(first, count)); };
    result.SetDateTime(field(0, 4), field(4, 2), field(6, 2), field(9, 2), field(11, 2), field(13, 2));
}

void TimePc2Phone(const COleDateTime& value, CString& phoneText) { phoneText = value.Format(kPhoneTimeFormat); }

CString MakeCreatedTime(const COleDateTime& now) {
    CString text;
    TimePc2Phone(now, text);
    return text;
}

}  // namespace zdz
