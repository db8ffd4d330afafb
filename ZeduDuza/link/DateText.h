#pragma once
// The handset's date-time text: 15 characters, "%Y%m%dT%H%M%S", local time.

#include "framework/COleDateTime.h"

namespace zdz {

inline constexpr const wchar_t* kPhoneTimeFormat = L"%Y%m%dT%H%M%S";

void TimePhone2Pc(const CString& phoneText, COleDateTime& result);
void TimePc2Phone(const COleDateTime& value, CString& phoneText);
CString MakeCreatedTime(const COleDateTime& now);

}  // namespace zdz
