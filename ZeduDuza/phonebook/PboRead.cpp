// Reading one location of the handset memory or the SIM.

#include "app/BaseApp.h"
#include "link/Exchange.h"
#include "link/Token.h"

#include <cwchar>

namespace {

// Handset memory, both variants (the type fields only count for long-record handsets):
// "\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301234,0,0171555,1,,2,,3,,4,\"z@x.org\",\"\",\"\",\"note\",\"200\",\"\",20080101T000000\r\n\r\nOK\r\n"
void ParseMemoryReply(CPboItem& item, const wchar_t* reply, bool longRecord) {
    CString skip;
    int types[6] = {};
    const wchar_t* p = zdz::GetToken(reply, L": ", skip);
    // Long-record fields start from 0; the other variant leaves a missing field as it was.
    int index = longRecord ? 0 : item.m_nIndex;
    p = zdz::GetToken(p, L",", &index);
    int location = longRecord ? index : item.m_nDialIndex;
    p = zdz::GetToken(p, L",", &location);
    p = zdz::GetToken(p, L",", skip);
    p = zdz::GetToken(p, L",\"", skip);
    p = zdz::GetToken(p, L"\",", item.m_strName);
    for (int k = 1; k <= 5; ++k) {
        p = zdz::GetToken(p, L",", item.Number(k));
        types[k] = types[k - 1];  // a missing type field repeats the one before
        p = zdz::GetToken(p, k < 5 ? L"," : L",\"", &types[k]);
    }
    p = zdz::GetToken(p, L"\",\"", item.m_strEmail1);
    p = zdz::GetToken(p, L"\",\"", item.m_strEmail2);
    p = zdz::GetToken(p, L"\",\"", item.m_strUrl);
    zdz::GetToken(p, L"\",\"", item.m_strNote);
    item.m_nIndex = index;
    item.m_nDialIndex = location;
    if (!longRecord) return;
    for (int k = 1; k <= 5; ++k) {
        // An empty number takes its slot's own code; a code outside the coding, the slot's number.
        const int code = item.Number(k).IsEmpty() ? k - 1 : types[k];
        item.NumberType(k) = zdz::HandsetToPcType(code, k);
    }
}

}  // namespace

int CBaseApp::ReadPbo(CPboItem& item) {
    const wchar_t* format = m_eTarget == TARGET_ME ? L"AT#PBOKR=%d\r" : m_eTarget == TARGET_SM ? L"AT#PBSCR=%d\r" : nullptr;
    if (!format) return 0;
    const zdz::Reply reply = zdz::ExchangeF(format, item.m_nDialIndex);
    return ParsePhonebook(item, reply.Text());
}

// SIM: "\r\n#PBSCR: 12,\"Zoë\",129,0301234\r\n\r\nOK\r\n" (the index, not the location, comes back)
int CBaseApp::ParsePhonebook(CPboItem& item, const wchar_t* reply) {
    if (!reply) return 0;
    if (m_eTarget == TARGET_ME) {
        const bool longRecord = zdz::IsLongRecordModel(CurrentPhone().GetModel());
        if (!longRecord && !std::wcschr(reply, L',')) return 0;
        ParseMemoryReply(item, reply, longRecord);
        return zdz::HoldsContact(item) ? 1 : 0;
    }
    if (m_eTarget == TARGET_SM) {
        if (!std::wcschr(reply, L':')) return 0;
        CString skip;
        const wchar_t* p = zdz::GetToken(reply, L": ", skip);
        p = zdz::GetToken(p, L",\"", &item.m_nIndex);
        p = zdz::GetToken(p, L"\",", item.m_strName);
        p = zdz::GetToken(p, L",", skip);
        zdz::GetToken(p, L"\r", item.m_strNumber1);
        return item.m_strNumber1.IsEmpty() ? 0 : 1;
    }
    return 0;
}
