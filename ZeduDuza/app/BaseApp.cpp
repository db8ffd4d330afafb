// Start-up from the agent's command line, shutdown, and opening the family's tables.

#include "app/BaseApp.h"
#include "messages/MessagesSession.h"
#include "phonebook/PhonebookSession.h"

#include <cstring>
#include <cwchar>
#include <optional>

// Brings a data agent up and down. The command line is read into the fields that name the window
// to notify, the operation and the memory; then the local tables are opened, the handset link is
// started and the handset is asked for PC-sync mode. Only when that mode is granted does the
// family's session start; otherwise InitInstance returns 0, for some outcomes after sending the
// caller's window a step message. Table work goes through Session, so an editor without a session
// makes those calls do nothing.
bool CBaseApp::m_bMoreInput = false;
bool CBaseApp::m_bIsDMmode = false;

namespace {

constexpr const wchar_t* kRegistryKey = L"Quorvane\\Quorvane Velmora 5";

// The longest of the words that begins text (the line is in capitals already).
template <class T, std::size_t N>
std::optional<T> MatchWord(const wchar_t* text, const SwitchWord<T> (&words)[N]) {
    const auto begins = [text](const char* word) {
        const wchar_t* t = text;
        for (; *word; ++t, ++word)
            if (*t != static_cast<unsigned char>(*word)) return false;
        return true;
    };
    const SwitchWord<T>* best = nullptr;
    for (const auto& w : words)
        if (begins(w.text) && (!best || std::strlen(w.text) > std::strlen(best->text))) best = &w;
    if (!best) return std::nullopt;
    return best->value;
}

// The text skip characters after the option, or null when the option is absent (or, with
// notAtStart, only at the very first character).
const wchar_t* After(const CString& line, const wchar_t* option, int skip, bool notAtStart) {
    const int at = line.Find(option);
    if (at < 0 || (notAtStart && at == 0)) return nullptr;
    // A line that ends inside the skip gives its terminating null, an empty text, and not a
    // pointer past it: for the line /OP, at is 0 and 0 + 4 exceeds the length 3. The result points
    // into line and holds only while line is unchanged.
    if (at + skip > line.GetLength()) return line.GetString() + line.GetLength();
    return line.GetString() + at + skip;
}

}  // namespace

// MakeSessions must run before the references are bound, since Phonebook() and Messages() look in
// m_sessions. Members are initialised in the order the class declares them (the tables, then
// m_sessions, then the references), so moving those declarations breaks start-up.
CBaseApp::CBaseApp()
    : m_sessions(MakeSessions()),
      m_aPboTblIndexME(Phonebook().m_aPboTblIndexME),
      m_aPboDialIndexME(Phonebook().m_aPboDialIndexME),
      m_aPboTblIndexSM(Phonebook().m_aPboTblIndexSM),
      m_aPboDialIndexSM(Phonebook().m_aPboDialIndexSM),
      m_nPboSlotsME(Phonebook().m_nPboSlotsME),
      m_nPboSlotsSM(Phonebook().m_nPboSlotsSM),
      m_PboInfoME(Phonebook().m_PboInfoME),
      m_PboInfoSM(Phonebook().m_PboInfoSM),
      m_bPboTooLong(Phonebook().m_bPboTooLong),
      m_bSmsTooLong(Messages().m_bSmsTooLong),
      m_eInfoReadME(Phonebook().m_eInfoReadME),
      m_eInfoReadSM(Phonebook().m_eInfoReadSM),
      m_SimScan(Phonebook().m_SimScan) {}

CBaseApp::~CBaseApp() = default;

zdz::FamilySession* CBaseApp::Session(EPhoneEditorType editor) {
    for (const FamilyEntry& family : m_sessions)
        if (family.editor == editor) return family.session.get();
    return nullptr;
}

void CBaseApp::ReportStep(LPARAM code) {
    if (m_hCallerWnd) SendMessageW(m_hCallerWnd, m_uMsgStep, 0, code);
}

void CBaseApp::ReadCommandLine() {
    m_strCmdLine.MakeUpper();
    const CString& line = m_strCmdLine;
    if (const wchar_t* wnd = After(line, L"/WND:", 5, false)) {
        unsigned long long handle = 0;
        // Reading stops at the first character that is no hex digit, so 1A2B followed by a space
        // gives 0x1A2B. Text with no number gives a null window, and ReportStep then sends
        // nothing.
        if (std::swscanf(wnd, L"%llx", &handle) != 1) handle = 0;
        m_hCallerWnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
        // Paired with names by position. Windows gives the same number to every program that
        // registers the same string, so the caller must use these exact names.
        UINT* const ids[] = {&m_uMsgRange, &m_uMsgStep, &m_uMsgWrite, &m_uMsgDelete, &m_uMsgComplete,
                             &m_uMsgErrorDisconnect, &m_uMsgErrorTimeout, &m_uMsgErrorMismatch, &m_uMsgErrorConMgr};
        const wchar_t* const names[] = {L"VLComnRange", L"VLComnStep", L"VLComnWrite", L"VLComnDelete",
                                        L"VLComnComplete", L"VLComnErrorDisconnect", L"VLComnErrorTimeout",
                                        L"VLComnErrorMismatch", L"VLComnErrorConMgr"};
        for (std::size_t i = 0; i < std::size(ids); ++i) *ids[i] = RegisterWindowMessageW(names[i]);
    } else {
        m_hCallerWnd = nullptr;
    }
    // An unknown word leaves m_eOperation as it was, whereas an unknown /MEM or /TSMS word sets a
    // fallback value.
    if (const wchar_t* op = After(line, L"/OP", 4, false))
        if (const auto w = MatchWord(op, kOperationWords)) m_eOperation = *w;
    if (const wchar_t* mem = After(line, L"/MEM:", 5, true)) {
        m_eTarget = MatchWord(mem, kMemoryWords).value_or(TARGET_NONE);
        // Has to follow the /OP step, because it replaces whatever that chose.
        if (m_eTarget == TARGET_PC) m_eOperation = OP_DELETE;
    }
    if (const wchar_t* box = After(line, L"/TSMS:", 6, true)) m_eSmsBox = MatchWord(box, kBoxWords).value_or(SMSBOX_OTHER);
}

void CBaseApp::StartFamily(EPhoneEditorType editor) {
    zdz::FamilySession* session = Session(editor);
    if (!session) return;
    m_eEditorType = editor;
    OpenFamilyTables(editor, true);
    session->Start();
}

void CBaseApp::OpenFamilyTables(EPhoneEditorType editor, bool messageMirror) {
    zdz::FamilySession* session = Session(editor);
    if (!session) return;
    bool ok = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(ok, &info);
    session->OpenTables(info.m_strModel, info.m_strSerialNo, messageMirror);
}

int CBaseApp::InitInstance() {
    framework::CApplication::InitInstance();
    try {
        SetRegistryKey(kRegistryKey);
        CoInitialize(nullptr);
        ReadCommandLine();
        // No table is opened for a handset that could not say who it is.
        CurrentPhone().Identify();
        OpenFamilyTables(m_eEditorType, true);
        CM_InitConMgr(0, &CBaseApp::EndCheckProc, &CBaseApp::StatusProc, &CBaseApp::ChangeProc, 0);
        const EPhoneStatus status = ModeChange(SYNC_MODE_PC);
        zdz::FamilySession* session = Session(m_eEditorType);
        if (status == PHONE_STATUS_OK) {
            if (session) session->Start();
            return 1;
        }
        // Other operations leave the mirror alone when PC-sync mode is not granted.
        if (m_eOperation == OP_LOAD && session) session->EmptyMirror();
        if (status == PHONE_STATUS_MENU) ReportStep(START_STEP_MENU);
        return 0;
    } catch (const CConMgrError& error) {
        if (error.m_dwErrCode == CM_ERR_NO_DEVICE) ReportStep(START_STEP_NO_DEVICE);
        else if (error.m_dwErrCode == CM_ERR_TIMEOUT) ReportStep(START_STEP_TIMEOUT);
        return 0;
    }
}

int CBaseApp::ExitInstance() {
    try {
        CM_DeInitConMgr();
    } catch (CConMgrError) {
        // Shutdown goes on whatever the connection manager says.
    }
    // Balances the CoInitialize in InitInstance, so it must run even when closing the link throws
    // CConMgrError.
    CoUninitialize();
    return framework::CApplication::ExitInstance();
}

void CBaseApp::OpenDB(EPhoneEditorType editor, ETargetType target) {
    // Only the message editor can pass false here: with TARGET_ME it passes true, with TARGET_PC
    // false, while the phonebook passes true for either.
    OpenFamilyTables(editor, editor != EDITOR_MESSAGE || target == TARGET_ME);
}

void CBaseApp::CloseDB() {
    if (zdz::FamilySession* session = Session(m_eEditorType)) session->CloseTables();
}
