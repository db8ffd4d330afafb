// The application object's family members, each forwarded to its family's session.

#include "app/BaseApp.h"
#include "messages/MessagesSession.h"
#include "organiser/OrganiserSession.h"
#include "phonebook/PhonebookSession.h"

// --- phonebook ---
int CBaseApp::ReGenerateType(int code, ETargetType target) { return Phonebook().ReGenerateType(code, target); }
// Phonebook() looks the session up by EDITOR_PHONEBOOK on each call, so the phonebook members
// reach the same session whatever m_eEditorType holds. The record goes by reference, so what the
// session sets in it is seen by the caller.
void CBaseApp::MakeItemType(CPboItem& item) { Phonebook().MakeItemType(item); }
void CBaseApp::ParseDFNumber(const wchar_t* text, int& type, CString& number) { Phonebook().ParseDFNumber(text, type, number); }
int CBaseApp::GetPboInfo(SPboInfo& info) { return Phonebook().GetPboInfo(info); }
// Both structures arrive as copies, so the caller's own stay as they are. The session's index
// arrays are the very ones that m_aPboTblIndexME and its siblings refer to, so agents see a change
// to them at once.
void CBaseApp::InitIndexArray(SPboInfo me, SPboInfo sm) { Phonebook().InitIndexArray(me, sm); }
void CBaseApp::SaveRestrictPbo(SPboInfo me, SPboInfo sm) { Phonebook().SaveRestrictPbo(me, sm); }
int CBaseApp::GetPboTblFreeIndex(MobileStorage storage) { return Phonebook().GetPboTblFreeIndex(storage); }
void CBaseApp::UpdatePboTblIndex(int index, int value, MobileStorage storage) { Phonebook().UpdatePboTblIndex(index, value, storage); }
// Table and dial positions have separate arrays for each memory, so an index obtained here belongs
// with UpdatePboDialIndex and the same storage, not with UpdatePboTblIndex.
int CBaseApp::GetPboDialFreeIndex(MobileStorage storage) { return Phonebook().GetPboDialFreeIndex(storage); }
void CBaseApp::UpdatePboDialIndex(int index, int value, MobileStorage storage) { Phonebook().UpdatePboDialIndex(index, value, storage); }
// Taking CPboItem by value needs its whole declaration, which BaseApp.h does not give, so the
// phonebook header must stay included here.
int CBaseApp::CheckWritableMemory(CPboItem item) { return Phonebook().CheckWritableMemory(item); }
// The caller's own scan is changed. Passing m_SimScan therefore alters the session's scan, to
// which that reference is bound.
bool CBaseApp::RecheckErrorAnswers(zdz::PboScan& scan) { return Phonebook().RecheckErrorAnswers(scan); }
int CBaseApp::ReadPbo(CPboItem& item) { return Phonebook().ReadPbo(item); }
int CBaseApp::ParsePhonebook(CPboItem& item, const wchar_t* reply) { return Phonebook().ParsePhonebook(item, reply); }
int CBaseApp::PboWriteStart(int start) { return Phonebook().PboWriteStart(start); }
int CBaseApp::WritePbo(CPboItem& item) { return Phonebook().WritePbo(item); }
int CBaseApp::DeletePbo(CPboItem& item, PCSuiteID id) { return Phonebook().DeletePbo(item, id); }
void CBaseApp::ReadPboFromDB(PimMdb::CPhonebook& table, CPboItem& item, EDBType type, bool checkLimits) { Phonebook().ReadPboFromDB(table, item, type, checkLimits); }
// The session is given a copy of the caller's item, so nothing it sets while writing comes back.
// The same holds for ModifyPboToDB and DeletePboFromDB, but not for ReadPboFromDB, which takes the
// item by reference.
void CBaseApp::WritePboToDB(CPboItem item, PimMdb::CPhonebook& table, EDBType type, PCSuiteType suiteType) { Phonebook().WritePboToDB(item, table, type, suiteType); }
void CBaseApp::ModifyPboToDB(CPboItem item, PimMdb::CPhonebook& table) { Phonebook().ModifyPboToDB(item, table); }
void CBaseApp::DeletePboFromDB(CPboItem item, PimMdb::CPhonebook& table, EDBType type, int all) { Phonebook().DeletePboFromDB(item, table, type, all); }

// --- messages ---
void CBaseApp::SelectMemory() { Messages().SelectMemory(); }
// Like SelectMemory, which the class declares among the phonebook memories, this works on the
// messages session, whatever family is current.
bool CBaseApp::ReadSmsInfo(SSmsInfo& info) { return Messages().ReadSmsInfo(info); }
bool CBaseApp::ReadSms(CSmsItem& item) { return Messages().ReadSms(item); }
int CBaseApp::ParseSMS(CSmsItem& item, const wchar_t* reply) { return Messages().ParseSMS(item, reply); }
bool CBaseApp::ReadSendingSms(CSmsItem& item, int first, int second) { return Messages().ReadSendingSms(item, first, second); }
bool CBaseApp::WriteSms(CSmsItem& item) { return Messages().WriteSms(item); }
// first and second go by reference, so values the session sets in them come back to the caller.
// ReadSendingSms and IsSendSMSSucess take their pair by value and cannot change the caller's.
bool CBaseApp::SendSms(CSmsItem& item, int& first, int& second) { return Messages().SendSms(item, first, second); }
ESendingStatus CBaseApp::ReadSendInfo() { return Messages().ReadSendInfo(); }
SMSTxtType CBaseApp::IsSendSMSSucess(CSmsItem& item, int first, int second) { return Messages().IsSendSMSSucess(item, first, second); }
void CBaseApp::StopSendingSMS() { Messages().StopSendingSMS(); }
bool CBaseApp::DeleteSms(CSmsItem& item) { return Messages().DeleteSms(item); }
void CBaseApp::ReadSmsFromDB(MsgMdb::CSms& table, CSmsItem& item) { Messages().ReadSmsFromDB(table, item); }
// A value set in the item while it is stored is lost to the caller, as this is a copy. AddSMStoDB
// takes the item by reference, so there such a change is kept.
void CBaseApp::WriteSmsToDB(CSmsItem item, MsgMdb::CSms& table) { Messages().WriteSmsToDB(item, table); }
int CBaseApp::GetSMSCountFromDB(MsgMdb::CSms& table, MsgClass cls, MobileStorage storage) { return Messages().GetSMSCountFromDB(table, cls, storage); }
void CBaseApp::DeleteSMSFromDB(CSmsItem item, MsgMdb::CSms& table, int all) { Messages().DeleteSMSFromDB(item, table, all); }
void CBaseApp::ReOrderingSMSDB(MsgMdb::CSms& table, MsgClass cls, int noReserve) { Messages().ReOrderingSMSDB(table, cls, noReserve); }
int CBaseApp::AddSMStoDB(MsgMdb::CSms& table, CSmsItem& item, MsgClass cls) { return Messages().AddSMStoDB(table, item, cls); }

// --- organiser ---
bool CBaseApp::ReadSchedule(COrgItem& item) { return Organiser().ReadSchedule(item); }
// pszReply is not const: the session gets the caller's own buffer, so keep a copy if the reply is
// needed unchanged afterwards.
bool CBaseApp::ReadScheduleR204(COrgItem& item, wchar_t* pszReply) { return Organiser().ReadScheduleR204(item, pszReply); }
bool CBaseApp::WriteSchedule(COrgItem& item) { return Organiser().WriteSchedule(item); }
bool CBaseApp::DeleteSchedule(COrgItem& item) { return Organiser().DeleteSchedule(item); }
bool CBaseApp::ReadCountdown(COrgItem& item) { return Organiser().ReadCountdown(item); }
bool CBaseApp::WriteCountdown(COrgItem& item) { return Organiser().WriteCountdown(item); }
bool CBaseApp::DeleteCountdown(COrgItem& item) { return Organiser().DeleteCountdown(item); }
bool CBaseApp::ReadTasklist(COrgItem& item) { return Organiser().ReadTasklist(item); }
bool CBaseApp::WriteTasklist(COrgItem& item) { return Organiser().WriteTasklist(item); }
bool CBaseApp::DeleteTasklist(COrgItem& item) { return Organiser().DeleteTasklist(item); }
bool CBaseApp::ReadMemo(COrgItem& item) { return Organiser().ReadMemo(item); }
bool CBaseApp::WriteMemo(COrgItem& item) { return Organiser().WriteMemo(item); }
bool CBaseApp::DeleteMemo(COrgItem& item) { return Organiser().DeleteMemo(item); }
bool CBaseApp::ReadAlarm(COrgItem& item) { return Organiser().ReadAlarm(item); }
bool CBaseApp::WriteAlarm(COrgItem& item) { return Organiser().WriteAlarm(item); }
bool CBaseApp::DeleteAlarm(COrgItem& item) { return Organiser().DeleteAlarm(item); }
void CBaseApp::ReadOrgFromDB(PimMdb::COrganiser& table, COrgItem& item) { Organiser().ReadOrgFromDB(table, item); }
void CBaseApp::WriteOrgToDB(COrgItem item, PimMdb::COrganiser& table) { Organiser().WriteOrgToDB(item, table); }
void CBaseApp::ModifyOrgToDB(COrgItem item, PimMdb::COrganiser& table) { Organiser().ModifyOrgToDB(item, table); }
int CBaseApp::DeleteOrgFromDB(COrgItem item, PimMdb::COrganiser& table, int bAll) { return Organiser().DeleteOrgFromDB(item, table, bAll); }
pim_check_count_type CBaseApp::CheckWritableOrg(COrgItem item, PimMdb::COrganiser& table) { return Organiser().CheckWritableOrg(item, table); }
// Check for -1 before using the result as a slot number, since a full class gives no slot.
int CBaseApp::GetOrgFreeIndex(OrgClass eClass) { return Organiser().GetOrgFreeIndex(eClass); }
// list is the caller's array, so what the session puts in it is there on return, apart from the
// bool result.
bool CBaseApp::ReadOrgInfo(CArray<int, int&>& list, pim_operate_type op) { return Organiser().ReadOrgInfo(list, op); }
int CBaseApp::GetFreeIndex(OrgClass eClass) { return Organiser().GetFreeIndex(eClass); }
