/*
 * Starts an emulator server for a test, points the environment at its line and at a temporary data
 * directory, and clears the process-wide connection manager and current phone on the way in and
 * out. Connecting is a separate call, so a test that runs a child program can leave the line to
 * it.
 */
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
        // Runs while the server is still up; a CConMgrError must not leave the destructor, which
        // would end the program.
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
    return emulator::Handset::Load(SampleFixture(longRecord));
}

std::string SampleFixture(bool longRecord) {
    return std::string(ZDZ_FIXTURE_DIR) + (longRecord ? "/sample-long.json" : "/sample-standard.json");
}

emulator::Contact NewContact(int index, const char* name, const char* number) {
    emulator::Contact c;
    // The record index, not the location: the caller picks that as the map key, as in contacts[1]
    // = NewContact(11, ...).
    c.index = index;
    c.name = name;
    c.numbers[0] = number;
    return c;
}

emulator::Sms Received(const char* time, const char* from, const char* text) {
    emulator::Sms m;
    m.time = time;
    m.callback = from;
    m.text = text;
    return m;
}

}  // namespace testing_support
