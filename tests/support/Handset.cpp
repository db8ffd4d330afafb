#include "support/Handset.h"

#include "app/BaseApp.h"
#include "platform/NClientDll.h"
#include "platform/VLComn.h"

namespace testing_support {

HandsetFixture::HandsetFixture(emulator::Handset handset, emulator::Faults faults)
    : m_server(std::make_unique<emulator::Server>(std::move(handset), std::move(faults))) {
    m_server->Start();
    m_port.emplace("ZEDUDUZA_PORT", m_server->SlavePath());
    m_dataEnv.emplace("ZEDUDUZA_DATA", m_data.path());
    m_timeout.emplace("ZEDUDUZA_TIMEOUT_MS", "2000");
    CurrentPhone().Reset();
    try {
        CM_DeInitConMgr();
    } catch (const CConMgrError&) {
    }
}

HandsetFixture::~HandsetFixture() {
    try {
        CM_DeInitConMgr();
    } catch (const CConMgrError&) {
    }
    CurrentPhone().Reset();
    m_server->Stop();
}

void HandsetFixture::Connect() {
    CM_InitConMgr(0, &CBaseApp::EndCheckProc, &CBaseApp::StatusProc, &CBaseApp::ChangeProc, 0);
}

emulator::Handset SampleHandset(bool longRecord) {
    emulator::Handset h;
    h.model = longRecord ? "TX-310 NORTH_ALPHA" : "TX-100";
    emulator::PhonebookState& pb = emulator::Phonebook(h);
    pb.me.slots = 20;
    pb.sm.slots = 10;
    emulator::Contact a;
    a.index = 1;
    a.name = "Zoë Adler";
    a.numbers[0] = "+49301234";
    a.numbers[1] = "0171555";
    a.types[0] = 2;
    a.types[1] = 3;
    a.email1 = "zoe@example.org";
    a.email2 = "z@work.example";
    a.note = "Met at the fair";
    pb.me.contacts[1] = a;
    emulator::Contact b;
    b.index = 7;  // a record index that differs from its location
    b.name = "Jürgen Brandt";
    b.numbers[2] = "0309876";
    b.types[2] = 4;
    b.url = "https://example.org";
    pb.me.contacts[4] = b;
    emulator::Contact s;
    s.index = 3;
    s.name = "Søren D.";
    s.numbers[0] = "+4520304050";
    pb.sm.contacts[0] = s;
    emulator::Contact t;
    t.index = 9;
    t.name = "Ana";
    t.numbers[0] = "0612345";
    pb.sm.contacts[5] = t;
    return h;
}

}  // namespace testing_support
