#pragma once
// The part every family's codec shares: the application object whose three tables it reads,
// which of them a TableKind names, and the walk over the open one.

#include "Family.h"

#include "app/BaseApp.h"


namespace agent {

// Table: the family's table class; Mirror, Mirror2, Pc: the application's members holding them.
template <class Table, Table CBaseApp::*Mirror, Table CBaseApp::*Mirror2, Table CBaseApp::*Pc>
class CodecOver : public TableCodec {
public:
    bool Open(TableKind kind, std::string& error) override {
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

protected:
    CBaseApp m_app;
    Table* m_table = &(m_app.*Pc);
};

}  // namespace agent
