#pragma once
// The application object of every data agent: start-up from the command line, the handset
// link and the local tables. Each family's operations are its session's (phonebook/,
// messages/, organiser/); the members here forward to them.

#include <zeduduza/db/Tables.h>
#include <zeduduza/framework/Application.h>
#include <zeduduza/framework/CArray.h>
#include <zeduduza/framework/COleDateTime.h>
#include <zeduduza/framework/CString.h>
#include <zeduduza/framework/Types.h>
#include <zeduduza/framework/Window.h>
#include <zeduduza/platform/NClientDll.h>
#include <zeduduza/platform/VLComn.h>
#include <zeduduza/record/AppState.h>
#include <zeduduza/record/EntryId.h>
#include <zeduduza/registry/Registry.h>

#include <memory>
#include <vector>

// The families' records and sessions; each family's header declares them whole.
class CPboItem;
class CSmsItem;
class COrgItem;
struct SPboInfo;
struct SSmsInfo;
enum MsgClass : int;
enum SMSTxtType : int;
enum ESendingStatus : int;
enum pim_check_count_type : int;
enum pim_operate_type : int;
namespace zdz {
struct PboScan;
class PhonebookSession;
class MessagesSession;
class OrganiserSession;
}  // namespace zdz

class CBaseApp : public framework::CApplication, public zdz::AppState {
public:
    CBaseApp();
    ~CBaseApp() override;

    // --- start-up, tables ---
    int InitInstance() override;
    int ExitInstance() override;
    void OpenDB(EPhoneEditorType editor, ETargetType target);
    void CloseDB();

    // --- AT channel ---
    // Sends a command with the caller's arguments; 0 when the reply is an error answer.
    int SendATCmd(const wchar_t* command, wchar_t* response, DWORD* received, int* status, int port,
                  int retries, int timeoutSeconds, int kind);
    static int EndCheckProc(unsigned char* received, unsigned long count, int& flag1, int& flag2);
    static void StatusProc(unsigned long, unsigned long, unsigned long);
    static void ChangeProc(unsigned long, unsigned long, tagDEVICEINFO** const);
    bool GetRegistry(HKEY key, CString name, int& value);

    // --- tokens and times ---
    const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, CString& token);
    const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, int* value);
    const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, std::uint32_t* value);
    void TimePhone2Pc(CString phoneText, COleDateTime& result);
    void TimePc2Phone(COleDateTime value, CString& phoneText);
    CString MakeCreatedTime();

    // --- mode and frames ---
    EPhoneStatus ModeChange(sync_mode_enum_type mode);
    // frame must have room for the stuffed frame: twice the payload plus four bytes.
    int EncodeCRC(unsigned char* frame, DWORD& length);
    // frame must have room for one more byte.
    void EncodeEndChar(unsigned char* frame, DWORD& length);
    bool UpdatePhone();

    // --- contact record ---
    int ReGenerateType(int code, ETargetType target);
    void MakeItemType(CPboItem& item);
    void ParseDFNumber(const wchar_t* text, int& type, CString& number);

    // --- phonebook memories ---
    int GetPboInfo(SPboInfo& info);
    void InitIndexArray(SPboInfo me, SPboInfo sm);
    void SaveRestrictPbo(SPboInfo me, SPboInfo sm);
    int GetPboTblFreeIndex(MobileStorage storage);
    void UpdatePboTblIndex(int index, int value, MobileStorage storage);
    int GetPboDialFreeIndex(MobileStorage storage);
    void UpdatePboDialIndex(int index, int value, MobileStorage storage);
    int CheckWritableMemory(CPboItem item);
    void SelectMemory();
    // A plain ERROR read as an empty location is a refusal on a handset that has answered an
    // empty location otherwise in this run: those locations of the scan (target m_eTarget)
    // are read again. Entries found join it; false (m_eLastRead says why) when one still is
    // no empty answer.
    bool RecheckErrorAnswers(zdz::PboScan& scan);

    // --- messages ---
    bool ReadSmsInfo(SSmsInfo& info);
    bool ReadSms(CSmsItem& item);
    int ParseSMS(CSmsItem& item, const wchar_t* reply);
    bool ReadSendingSms(CSmsItem& item, int, int);
    bool WriteSms(CSmsItem& item);
    bool SendSms(CSmsItem& item, int& first, int& second);
    ESendingStatus ReadSendInfo();
    SMSTxtType IsSendSMSSucess(CSmsItem& item, int, int);
    void StopSendingSMS();
    bool DeleteSms(CSmsItem& item);
    void ReadSmsFromDB(MsgMdb::CSms& table, CSmsItem& item);
    void WriteSmsToDB(CSmsItem item, MsgMdb::CSms& table);
    int GetSMSCountFromDB(MsgMdb::CSms& table, MsgClass cls, MobileStorage storage);
    void DeleteSMSFromDB(CSmsItem item, MsgMdb::CSms& table, int all);
    void ReOrderingSMSDB(MsgMdb::CSms& table, MsgClass cls, int noReserve);
    // 1 added, 0 the memory is full; -1 the table refused the change (it is left as it was).
    int AddSMStoDB(MsgMdb::CSms& table, CSmsItem& item, MsgClass cls);

    // --- reading, writing and deleting contacts ---
    int ReadPbo(CPboItem& item);
    int ParsePhonebook(CPboItem& item, const wchar_t* reply);
    int PboWriteStart(int start);
    int WritePbo(CPboItem& item);
    int DeletePbo(CPboItem& item, PCSuiteID id);

    // --- phonebook tables ---
    void ReadPboFromDB(PimMdb::CPhonebook& table, CPboItem& item, EDBType type, bool checkLimits);
    void WritePboToDB(CPboItem item, PimMdb::CPhonebook& table, EDBType type, PCSuiteType suiteType);
    void ModifyPboToDB(CPboItem item, PimMdb::CPhonebook& table);
    void DeletePboFromDB(CPboItem item, PimMdb::CPhonebook& table, EDBType type, int all);

    // --- organiser ---
    // Readers fill the record from handset slot m_nIndex of the kind and set m_eLastRead
    // (the handset answers a slot that holds nothing with ERROR: Empty); writers send the
    // record, refusing one whose fields cannot travel intact; deletes empty the slot.
    bool ReadSchedule(COrgItem& item);
    bool ReadScheduleR204(COrgItem& item, wchar_t* pszReply);
    bool WriteSchedule(COrgItem& item);
    bool DeleteSchedule(COrgItem& item);
    bool ReadCountdown(COrgItem& item);
    bool WriteCountdown(COrgItem& item);
    bool DeleteCountdown(COrgItem& item);
    bool ReadTasklist(COrgItem& item);
    bool WriteTasklist(COrgItem& item);
    bool DeleteTasklist(COrgItem& item);
    bool ReadMemo(COrgItem& item);
    bool WriteMemo(COrgItem& item);
    bool DeleteMemo(COrgItem& item);
    bool ReadAlarm(COrgItem& item);
    bool WriteAlarm(COrgItem& item);
    bool DeleteAlarm(COrgItem& item);
    void ReadOrgFromDB(PimMdb::COrganiser& table, COrgItem& item);
    void WriteOrgToDB(COrgItem item, PimMdb::COrganiser& table);
    void ModifyOrgToDB(COrgItem item, PimMdb::COrganiser& table);
    int DeleteOrgFromDB(COrgItem item, PimMdb::COrganiser& table, int bAll);
    pim_check_count_type CheckWritableOrg(COrgItem item, PimMdb::COrganiser& table);
    // -1 when every slot number 0 to 199 of the class is used.
    int GetOrgFreeIndex(OrgClass eClass);
    bool ReadOrgInfo(CArray<int, int&>& list, pim_operate_type op);
    int GetFreeIndex(OrgClass eClass);

    UINT m_uMsgRange = 0;
    UINT m_uMsgStep = 0;
    UINT m_uMsgComplete = 0;
    UINT m_uMsgWrite = 0;
    UINT m_uMsgDelete = 0;
    UINT m_uMsgErrorDisconnect = 0;
    UINT m_uMsgErrorTimeout = 0;
    UINT m_uMsgErrorMismatch = 0;
    UINT m_uMsgErrorConMgr = 0;
    HWND m_hCallerWnd = nullptr;
    EPhoneEditorType m_eEditorType = EDITOR_NONE;
    PimMdb::CPhonebook m_PhonePbo{true};
    PimMdb::CPhonebook m_PhonePbo2{false};
    PimMdb::CPhonebook m_PCPbo{true};
    MsgMdb::CSms m_PhoneSms{true};
    MsgMdb::CSms m_PhoneSms2{false};
    MsgMdb::CSms m_PCSms{true};
    PimMdb::COrganiser m_PhoneOrg{true};
    PimMdb::COrganiser m_PhoneOrg2{false};
    PimMdb::COrganiser m_PCOrg{true};

    // The families' sessions, made with the application object.
    zdz::PhonebookSession& Phonebook();
    zdz::MessagesSession& Messages();
    zdz::OrganiserSession& Organiser();
    // The session of an editor; null for none.
    zdz::FamilySession* Session(EPhoneEditorType editor);
    // After a start-up in PC-sync mode: opens another family's tables and runs its start-up
    // steps, so that one run can work on every family (a backup, a restore). The family's
    // operations then use m_eOperation as its start-up saw it.
    void StartFamily(EPhoneEditorType editor);

private:
    struct FamilyEntry {
        EPhoneEditorType editor;
        std::unique_ptr<zdz::FamilySession> session;
    };
    // Every family's session, made with the application object (app/Families.cpp).
    std::vector<FamilyEntry> MakeSessions();
    std::vector<FamilyEntry> m_sessions;

public:
    // The phonebook session's state, under the names agents know.
    CArray<int, int&>& m_aPboTblIndexME;
    CArray<int, int&>& m_aPboDialIndexME;
    CArray<int, int&>& m_aPboTblIndexSM;
    CArray<int, int&>& m_aPboDialIndexSM;
    int& m_nPboSlotsME;
    int& m_nPboSlotsSM;
    SPboInfo& m_PboInfoME;
    SPboInfo& m_PboInfoSM;
    bool& m_bPboTooLong;
    // Set when a message's text, number or destination list was cut to what its column holds.
    bool& m_bSmsTooLong;
    // What start-up's memory information gave for each memory (Entry: the answer was read).
    zdz::ReadOutcome& m_eInfoReadME;
    zdz::ReadOutcome& m_eInfoReadSM;
    // The SIM's locations as start-up's count read them (whole: every one was answered).
    zdz::PboScan& m_SimScan;

    static bool m_bMoreInput;
    static bool m_bIsDMmode;

private:
    void ReadCommandLine();
    void OpenFamilyTables(EPhoneEditorType editor, bool messageMirror);
    void ReportStep(LPARAM code);
};
