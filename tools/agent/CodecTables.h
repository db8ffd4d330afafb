#pragma once
// The part every family's codec shares: the application object whose three tables it reads,
// which of them a TableKind names, and the walk over the open one.

#include "Family.h"
#include "Tasks.h"

#include "app/BaseApp.h"
#include "db/ItemUids.h"
#include "record/EntryId.h"
#include "vllib/VLLib.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>


namespace agent {

// Table: the family's table class; Mirror, Mirror2, Pc: the application's members holding them.
template <class Table, Table CBaseApp::*Mirror, Table CBaseApp::*Mirror2, Table CBaseApp::*Pc>
class CodecOver : public TableCodec {
public:
    bool Open(TableKind kind, std::string& error) override {
        m_kind = kind;
        HRESULT hr = E_FAIL;
        switch (kind) {
        case TableKind::Pc:
            m_table = &(m_app.*Pc);
            hr = m_table->OpenPC();
            break;
        case TableKind::Mirror:
        case TableKind::Mirror2: {
            // The mirrors of the handset last seen.
            bool online = false;
            CurrentPhoneInfo info;
            CurrentPhone().GetPhoneInfo(online, &info);
            m_table = &(m_app.*(kind == TableKind::Mirror ? Mirror : Mirror2));
            hr = m_table->OpenPhone(info.m_strModel, info.m_strSerialNo);
            break;
        }
        }
        if (hr != S_OK) error = m_table->GetRowset().LastError();
        return hr == S_OK;
    }
    rowset::Rowset& Rows() override { return m_table->GetRowset(); }
    HRESULT MoveFirst() override { return m_table->MoveFirst(); }
    HRESULT MoveNext() override { return m_table->MoveNext(); }
    void ReadFrom(const rowset::RowReader& row) override { row.Fill(m_table->Bindings()); }

    // The UID of each row of the open table (the rows as list gives them, itemOf telling each
    // as its UID knows it), in order; made where a row has none yet. A mirror's new row takes
    // the UID the PC table holds for it, when this handset made it: a restore wrote it back.
    template <class ItemOf>
    std::vector<std::string> AssignUids(const std::vector<nlohmann::ordered_json>& rows, ItemOf itemOf) {
        std::vector<zdz::UidItem> items;
        items.reserve(rows.size());
        for (const auto& row : rows) items.push_back(itemOf(row));
        // A PC database nothing was imported into is not made to find that out.
        if (m_kind == TableKind::Pc || !std::filesystem::exists(vllib::PcDatabasePath(vllib::PcStore::Pim))) return Uids().Assign(items);
        Table pc;
        if (pc.OpenPC() != S_OK) return Uids().Assign(items);
        zdz::ItemUids pcUids(pc, "");
        return Uids().Assign(items, &pcUids);
    }

    // The UID overrides of TableCodec, for the families that have them (their table gives
    // an ItemUids); itemOf tells the current row as its UID knows it.
    template <class ItemOf>
    bool CurrentRowHolds(const std::string& uid, ItemOf itemOf) {
        return Uids().Holds(uid, itemOf(Row()));
    }
    int PcIndexOf(const std::string& uid) {
        const auto key = Uids().KeyOf(uid);
        return key ? zdz::EntryIndex(*key) : 0;
    }

protected:
    // The UIDs of the open table's items; those it makes start with the serial of the handset
    // last seen.
    zdz::ItemUids& Uids() {
        if (!m_uids) {
            std::string model, serial;
            m_uids = std::make_unique<zdz::ItemUids>(*m_table, LastHandset(model, serial) ? serial : std::string());
        }
        return *m_uids;
    }

    CBaseApp m_app;
    Table* m_table = &(m_app.*Pc);
    TableKind m_kind = TableKind::Pc;
    std::unique_ptr<zdz::ItemUids> m_uids;
};

}  // namespace agent
