#pragma once
// A test's own handset: the emulator on a pty, a fresh data directory, the settings that point
// the library at both, and a connection manager and current phone that start afresh.

#include "MessagesFamily.h"
#include "PhonebookFamily.h"
#include "Server.h"
#include "support/TempDir.h"

#include <memory>
#include <optional>
#include <string>

namespace testing_support {

class HandsetFixture {
public:
    explicit HandsetFixture(emulator::Handset handset = {}, emulator::Faults faults = {});
    ~HandsetFixture();

    emulator::Server& server() { return *m_server; }
    const std::string& dataDir() const { return m_data.path(); }
    // Starts the connection manager on the emulator's line, as start-up does.
    void Connect();

private:
    TempDir m_data;
    std::unique_ptr<emulator::Server> m_server;
    std::optional<ScopedEnv> m_port, m_dataEnv, m_timeout;
};

// The shipped sample handset the demo serves too (tools/emulator/fixtures/): two contacts in
// each memory, one whose record index differs from its location, of a standard or a
// long-record model. Throws std::runtime_error when the fixture cannot be read.
emulator::Handset SampleHandset(bool longRecord);
std::string SampleFixture(bool longRecord);

// A contact for a handset memory, with one number; a message received at time ("20261222T090000").
emulator::Contact NewContact(int index, const char* name, const char* number);
emulator::Sms Received(const char* time, const char* from, const char* text);

}  // namespace testing_support
