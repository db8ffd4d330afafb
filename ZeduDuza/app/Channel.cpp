// The AT channel members of the application object.

#include "app/BaseApp.h"
#include "link/Completion.h"
#include "link/DateText.h"
#include "link/Exchange.h"
#include "link/Frame.h"
#include "link/Mode.h"
#include "link/Token.h"

#include <cstring>

// Joins the application object to the connection manager and to the link helpers in zdz, which do
// the token, time, frame and mode work. Commands go out through CM_Send, and the reply text alone
// decides whether SendATCmd returns 0 or 1. The three static procedures are the callbacks
// InitInstance gives to CM_InitConMgr; of these only EndCheckProc does any work.
int CBaseApp::SendATCmd(const wchar_t* command, wchar_t* response, DWORD* received, int* status, int port,
                        int retries, int timeoutSeconds, int kind) {
    CM_Send(command, response, received, status, port, retries, timeoutSeconds, kind, 0);
    return zdz::IsErrorAnswer(response) ? 0 : 1;
}

int CBaseApp::EndCheckProc(unsigned char* received, unsigned long count, int& flag1, int&) {
    unsigned short mode = 0;
    CM_GetPhoneMode(-1, &mode);
    // Both checks below need the received bytes, so without a buffer the answer is 1 and neither
    // runs.
    if (!received) return 1;
    if (mode == 1) return zdz::CheckFrameEnd(received, count, flag1);
    return zdz::CheckTextEnd(received, count, flag1);
}

void CBaseApp::StatusProc(unsigned long, unsigned long, unsigned long) {}
void CBaseApp::ChangeProc(unsigned long, unsigned long, tagDEVICEINFO** const) {}

bool CBaseApp::GetRegistry(HKEY key, CString name, int& value) {
    // Zeroed because a value shorter than four bytes fills only the first ones: the bytes 34 12
    // give 0x1234. A longer value makes the query fail, and value then keeps what it had.
    BYTE data[4] = {};
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS) return false;
    std::memcpy(&value, data, sizeof value);
    return true;
}

const wchar_t* CBaseApp::GetToken(const wchar_t* text, const wchar_t* delimiter, CString& token) {
    return zdz::GetToken(text, delimiter, token);
}
const wchar_t* CBaseApp::GetToken(const wchar_t* text, const wchar_t* delimiter, int* value) {
    return zdz::GetToken(text, delimiter, value);
}
const wchar_t* CBaseApp::GetToken(const wchar_t* text, const wchar_t* delimiter, std::uint32_t* value) {
    return zdz::GetToken(text, delimiter, value);
}

void CBaseApp::TimePhone2Pc(CString phoneText, COleDateTime& result) { zdz::TimePhone2Pc(phoneText, result); }
void CBaseApp::TimePc2Phone(COleDateTime value, CString& phoneText) { zdz::TimePc2Phone(value, phoneText); }
CString CBaseApp::MakeCreatedTime() { return zdz::MakeCreatedTime(COleDateTime::GetCurrentTime()); }

EPhoneStatus CBaseApp::ModeChange(sync_mode_enum_type mode) {
    const zdz::Reply reply = zdz::Exchange(zdz::FormatModeCommand(mode));
    return zdz::ClassifyModeAnswer(reply.Text());
}

int CBaseApp::EncodeCRC(unsigned char* frame, DWORD& length) {
    // The stuffed bytes come back in a container of their own and replace the payload in place.
    // The buffer's size is unknown here: for a payload of 10 bytes the caller must provide 24.
    const auto stuffed = zdz::StuffFrame(frame, length);
    std::memcpy(frame, stuffed.data(), stuffed.size());
    length = static_cast<DWORD>(stuffed.size());
    return 1;
}

void CBaseApp::EncodeEndChar(unsigned char* frame, DWORD& length) { frame[length++] = zdz::kFrameFlag; }

bool CBaseApp::UpdatePhone() { return true; }
