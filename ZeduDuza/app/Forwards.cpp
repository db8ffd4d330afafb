// The application object's family members, each forwarded to its family's session.

#include "app/BaseApp.h"
#include "messages/MessagesSession.h"
#include "organiser/OrganiserSession.h"
#include "phonebook/PhonebookSession.h"

// --- phonebook ---
int CBaseApp::ReGenerateType(int code, ETargetType target) { return m_phonebook->ReGenerateType(code, target); }
void CBaseApp::MakeItemType(CPboItem& item) { m_phonebook->MakeItemType(item); }
void CBaseApp::ParseDFNumber(const wchar_t* text, int& type, CString& number) { m_phonebook->ParseDFNumber(text, type, number); }
int CBaseApp::GetPboInfo(SPboInfo& info) { return m_phonebook->GetPboInfo(info); }
void CBaseApp::InitIndexArray(SPboInfo me, SPboInfo sm) { m_phonebook->InitIndexArray(me, sm); }
void CBaseApp::SaveRestrictPbo(SPboInfo me, SPboInfo sm) { m_phonebook->SaveRestrictPbo(me, sm); }
int CBaseApp::GetPboTblFreeIndex(MobileStorage storage) { return m_phonebook->GetPboTblFreeIndex(storage); }
void CBaseApp::UpdatePboTblIndex(int index, int value, MobileStorage storage) { m_phonebook->UpdatePboTblIndex(index, value, storage); }
int CBaseApp::GetPboDialFreeIndex(MobileStorage storage) { return m_phonebook->GetPboDialFreeIndex(storage); }
void CBaseApp::UpdatePboDialIndex(int index, int value, MobileStorage storage) { m_phonebook->UpdatePboDialIndex(index, value, storage); }
int CBaseApp::CheckWritableMemory(CPboItem item) { return m_phonebook->CheckWritableMemory(item); }
bool CBaseApp::RecheckErrorAnswers(zdz::PboScan& scan) { return m_phonebook->RecheckErrorAnswers(scan); }
int CBaseApp::ReadPbo(CPboItem& item) { return m_phonebook->ReadPbo(item); }
int CBaseApp::ParsePhonebook(CPboItem& item, const wchar_t* reply) { return m_phonebook->ParsePhonebook(item, reply); }
int CBaseApp::PboWriteStart(int start) { return m_phonebook->PboWriteStart(start); }
int CBaseApp::WritePbo(CPboItem& item) { return m_phonebook->WritePbo(item); }
int CBaseApp::DeletePbo(CPboItem& item, PCSuiteID id) { return m_phonebook->DeletePbo(item, id); }
void CBaseApp::ReadPboFromDB(PimMdb::CPhonebook& table, CPboItem& item, EDBType type, bool checkLimits) { m_phonebook->ReadPboFromDB(table, item, type, checkLimits); }
void CBaseApp::WritePboToDB(CPboItem item, PimMdb::CPhonebook& table, EDBType type, PCSuiteType suiteType) { m_phonebook->WritePboToDB(item, table, type, suiteType); }
void CBaseApp::ModifyPboToDB(CPboItem item, PimMdb::CPhonebook& table) { m_phonebook->ModifyPboToDB(item, table); }
void CBaseApp::DeletePboFromDB(CPboItem item, PimMdb::CPhonebook& table, EDBType type, int all) { m_phonebook->DeletePboFromDB(item, table, type, all); }

// --- messages ---
void CBaseApp::SelectMemory() { m_messages->SelectMemory(); }
bool CBaseApp::ReadSmsInfo(SSmsInfo& info) { return m_messages->ReadSmsInfo(info); }
bool CBaseApp::ReadSms(CSmsItem& item) { return m_messages->ReadSms(item); }
int CBaseApp::ParseSMS(CSmsItem& item, const wchar_t* reply) { return m_messages->ParseSMS(item, reply); }
bool CBaseApp::ReadSendingSms(CSmsItem& item, int first, int second) { return m_messages->ReadSendingSms(item, first, second); }
bool CBaseApp::WriteSms(CSmsItem& item) { return m_messages->WriteSms(item); }
bool CBaseApp::SendSms(CSmsItem& item, int& first, int& second) { return m_messages->SendSms(item, first, second); }
ESendingStatus CBaseApp::ReadSendInfo() { return m_messages->ReadSendInfo(); }
SMSTxtType CBaseApp::IsSendSMSSucess(CSmsItem& item, int first, int second) { return m_messages->IsSendSMSSucess(item, first, second); }
void CBaseApp::StopSendingSMS() { m_messages->StopSendingSMS(); }
bool CBaseApp::DeleteSms(CSmsItem& item) { return m_messages->DeleteSms(item); }
void CBaseApp::ReadSmsFromDB(MsgMdb::CSms& table, CSmsItem& item) { m_messages->ReadSmsFromDB(table, item); }
void CBaseApp::WriteSmsToDB(CSmsItem item, MsgMdb::CSms& table) { m_messages->WriteSmsToDB(item, table); }
int CBaseApp::GetSMSCountFromDB(MsgMdb::CSms& table, MsgClass cls, MobileStorage storage) { return m_messages->GetSMSCountFromDB(table, cls, storage); }
void CBaseApp::DeleteSMSFromDB(CSmsItem item, MsgMdb::CSms& table, int all) { m_messages->DeleteSMSFromDB(item, table, all); }
void CBaseApp::ReOrderingSMSDB(MsgMdb::CSms& table, MsgClass cls, int noReserve) { m_messages->ReOrderingSMSDB(table, cls, noReserve); }
int CBaseApp::AddSMStoDB(MsgMdb::CSms& table, CSmsItem& item, MsgClass cls) { return m_messages->AddSMStoDB(table, item, cls); }

// --- organiser ---
bool CBaseApp::ReadSchedule(COrgItem& item) { return m_organiser->ReadSchedule(item); }
bool CBaseApp::ReadScheduleR204(COrgItem& item, wchar_t* pszReply) { return m_organiser->ReadScheduleR204(item, pszReply); }
bool CBaseApp::WriteSchedule(COrgItem& item) { return m_organiser->WriteSchedule(item); }
bool CBaseApp::DeleteSchedule(COrgItem& item) { return m_organiser->DeleteSchedule(item); }
bool CBaseApp::ReadCountdown(COrgItem& item) { return m_organiser->ReadCountdown(item); }
bool CBaseApp::WriteCountdown(COrgItem& item) { return m_organiser->WriteCountdown(item); }
bool CBaseApp::DeleteCountdown(COrgItem& item) { return m_organiser->DeleteCountdown(item); }
bool CBaseApp::ReadTasklist(COrgItem& item) { return m_organiser->ReadTasklist(item); }
bool CBaseApp::WriteTasklist(COrgItem& item) { return m_organiser->WriteTasklist(item); }
bool CBaseApp::DeleteTasklist(COrgItem& item) { return m_organiser->DeleteTasklist(item); }
bool CBaseApp::ReadMemo(COrgItem& item) { return m_organiser->ReadMemo(item); }
bool CBaseApp::WriteMemo(COrgItem& item) { return m_organiser->WriteMemo(item); }
bool CBaseApp::DeleteMemo(COrgItem& item) { return m_organiser->DeleteMemo(item); }
bool CBaseApp::ReadAlarm(COrgItem& item) { return m_organiser->ReadAlarm(item); }
bool CBaseApp::WriteAlarm(COrgItem& item) { return m_organiser->WriteAlarm(item); }
bool CBaseApp::DeleteAlarm(COrgItem& item) { return m_organiser->DeleteAlarm(item); }
void CBaseApp::ReadOrgFromDB(PimMdb::COrganiser& table, COrgItem& item) { m_organiser->ReadOrgFromDB(table, item); }
void CBaseApp::WriteOrgToDB(COrgItem item, PimMdb::COrganiser& table) { m_organiser->WriteOrgToDB(item, table); }
void CBaseApp::ModifyOrgToDB(COrgItem item, PimMdb::COrganiser& table) { m_organiser->ModifyOrgToDB(item, table); }
int CBaseApp::DeleteOrgFromDB(COrgItem item, PimMdb::COrganiser& table, int bAll) { return m_organiser->DeleteOrgFromDB(item, table, bAll); }
pim_check_count_type CBaseApp::CheckWritableOrg(COrgItem item, PimMdb::COrganiser& table) { return m_organiser->CheckWritableOrg(item, table); }
int CBaseApp::GetOrgFreeIndex(OrgClass eClass) { return m_organiser->GetOrgFreeIndex(eClass); }
bool CBaseApp::ReadOrgInfo(CArray<int, int&>& list, pim_operate_type op) { return m_organiser->ReadOrgInfo(list, op); }
int CBaseApp::GetFreeIndex(OrgClass eClass) { return m_organiser->GetFreeIndex(eClass); }
