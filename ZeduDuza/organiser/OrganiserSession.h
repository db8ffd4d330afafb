#pragma once
// The organiser's part of the application: reading, writing and deleting the items of each
// kind, the slots' counts and free slots, and the mapping between items and table rows. The
// application object forwards its organiser members here.

#include <zeduduza/db/Tables.h>
#include <zeduduza/framework/CArray.h>
#include <zeduduza/organiser/OrgItem.h>
#include <zeduduza/record/AppState.h>

namespace zdz {

class OrganiserSession final : public FamilySession {
public:
    OrganiserSession(AppState& app, PimMdb::COrganiser& mirror, PimMdb::COrganiser& mirror2, PimMdb::COrganiser& pc);

    void OpenTables(const wchar_t* model, const wchar_t* serial, bool mirror) override;
    void CloseTables() override;
    void Start() override {}
    void EmptyMirror() override;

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

    AppState& m_app;
    PimMdb::COrganiser& m_PhoneOrg;
    PimMdb::COrganiser& m_PhoneOrg2;
    PimMdb::COrganiser& m_PCOrg;
};

}  // namespace zdz
