#pragma once
// The phonebook's part of the application: its two memories' information and index tables,
// the reads, writes and deletes of contacts, and the mapping between contacts and table rows.
// The application object forwards its phonebook members here.

#include <zeduduza/db/Tables.h>
#include <zeduduza/framework/CArray.h>
#include <zeduduza/phonebook/PboItem.h>
#include <zeduduza/record/AppState.h>

#include <optional>

namespace zdz {

class PhonebookSession final : public FamilySession {
public:
    PhonebookSession(AppState& app, PimMdb::CPhonebook& mirror, PimMdb::CPhonebook& mirror2, PimMdb::CPhonebook& pc);

    void OpenTables(const wchar_t* model, const wchar_t* serial, bool mirror) override;
    void CloseTables() override;
    // Both memories' information, the index tables, and the stored limits.
    void Start() override;
    void EmptyMirror() override;

    // --- contact record ---
    int ReGenerateType(int code, ETargetType target);
    void MakeItemType(CPboItem& item);
    // Whether rows keep a number's type: as the model of the handset seen does, or as given
    // where none was seen yet (no model says otherwise).
    bool RowsKeepTypes() const;
    void ParseDFNumber(const wchar_t* text, int& type, CString& number);

    // --- memories ---
    int GetPboInfo(SPboInfo& info);
    void InitIndexArray(SPboInfo me, SPboInfo sm);
    void SaveRestrictPbo(SPboInfo me, SPboInfo sm);
    int GetPboTblFreeIndex(MobileStorage storage);
    void UpdatePboTblIndex(int index, int value, MobileStorage storage);
    int GetPboDialFreeIndex(MobileStorage storage);
    void UpdatePboDialIndex(int index, int value, MobileStorage storage);
    int CheckWritableMemory(CPboItem item);
    // A plain ERROR read as an empty location is a refusal on a handset that has answered an
    // empty location otherwise in this run: those locations of the scan (target m_eTarget)
    // are read again. Entries found join it; false (m_eLastRead says why) when one still is
    // no empty answer.
    bool RecheckErrorAnswers(PboScan& scan);

    // --- reading, writing and deleting contacts ---
    int ReadPbo(CPboItem& item);
    int ParsePhonebook(CPboItem& item, const wchar_t* reply);
    int PboWriteStart(int start);
    int WritePbo(CPboItem& item);
    int DeletePbo(CPboItem& item, PCSuiteID id);

    // --- tables ---
    void ReadPboFromDB(PimMdb::CPhonebook& table, CPboItem& item, EDBType type, bool checkLimits);
    void WritePboToDB(CPboItem item, PimMdb::CPhonebook& table, EDBType type, PCSuiteType suiteType);
    void ModifyPboToDB(CPboItem item, PimMdb::CPhonebook& table);
    void DeletePboFromDB(CPboItem item, PimMdb::CPhonebook& table, EDBType type, int all);

    AppState& m_app;
    PimMdb::CPhonebook& m_PhonePbo;
    PimMdb::CPhonebook& m_PhonePbo2;
    PimMdb::CPhonebook& m_PCPbo;
    CArray<int, int&> m_aPboTblIndexME;
    CArray<int, int&> m_aPboDialIndexME;
    CArray<int, int&> m_aPboTblIndexSM;
    CArray<int, int&> m_aPboDialIndexSM;
    int m_nPboSlotsME = 0;
    int m_nPboSlotsSM = 0;
    SPboInfo m_PboInfoME{};
    SPboInfo m_PboInfoSM{};
    bool m_bPboTooLong = false;
    // What start-up's memory information gave for each memory (Entry: the answer was read).
    ReadOutcome m_eInfoReadME = ReadOutcome::Empty;
    ReadOutcome m_eInfoReadSM = ReadOutcome::Empty;
    // The SIM's locations as start-up's count read them (whole: every one was answered).
    PboScan m_SimScan;

private:
    CArray<int, int&>* TblIndex(MobileStorage storage);
    CArray<int, int&>* DialIndex(MobileStorage storage);
    // The stored field limits of a memory, read from the store once per session.
    const CRestrictPhonebook& StoredLimits(MobileStorage storage);

    std::optional<CRestrictPhonebook> m_storedLimits[2];
    // How this handset answers an empty location.
    EmptyAnswerForm m_pboEmptyForm;
};

}  // namespace zdz
