#pragma once
// The messages' part of the application: the memory selection, the boxes' counts, reading,
// writing, sending and deleting messages, and the mapping between messages and table rows.
// The application object forwards its message members here.

#include <zeduduza/db/Tables.h>
#include <zeduduza/messages/SmsItem.h>
#include <zeduduza/record/AppState.h>

namespace zdz {

class MessagesSession final : public FamilySession {
public:
    MessagesSession(AppState& app, MsgMdb::CSms& mirror, MsgMdb::CSms& mirror2, MsgMdb::CSms& pc);

    void OpenTables(const wchar_t* model, const wchar_t* serial, bool mirror) override;
    void CloseTables() override;
    void Start() override {}
    void EmptyMirror() override;

    // A selection the handset refuses must stop what depends on it: m_eLastRead says how it
    // went (Entry: selected).
    void SelectMemory();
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

    AppState& m_app;
    MsgMdb::CSms& m_PhoneSms;
    MsgMdb::CSms& m_PhoneSms2;
    MsgMdb::CSms& m_PCSms;
    // Set when a message's text, number or destination list was cut to what its column holds.
    bool m_bSmsTooLong = false;

private:
    // How this handset answers an empty position.
    EmptyAnswerForm m_smsEmptyForm;
};

}  // namespace zdz
