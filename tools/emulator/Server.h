#pragma once
// Serves a simulated handset on a pty, as a modem does: replies ended by "OK", errors as
// "ERROR" or "+CME ERROR: n", command echo until "ATE0".

#include "Handset.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emulator {

// A reply before its final line.
struct Response {
    enum class Final { Ok, Error, None };
    std::string body;   // lines, each "\r\n...\r\n"
    Final final = Final::Ok;
    int cme = -1;       // with Final::Error: "+CME ERROR: cme" instead of "ERROR"
};

// One family of commands (identification, phonebook, ...); answers the commands it knows.
class CommandFamily {
public:
    virtual ~CommandFamily() = default;
    // False when the command is not of this family.
    virtual bool Handle(const std::string& command, Handset& handset, Response& response) = 0;
};

struct Faults {
    int delayMs = 0;            // before every reply
    std::size_t chunkBytes = 0; // split replies into chunks of this many bytes (0: whole)
    int hangUpAfter = -1;       // hang up when this many commands have come in
    int hangUpMidReply = -1;    // hang up halfway through the reply to this command (1 = first)
    std::string garbage;        // bytes sent ahead of every reply
    std::string failPrefix;     // commands starting with this are refused
    int failCme = -1;           // ... with "+CME ERROR: n" instead of "ERROR"
    std::string silentPrefix;   // commands starting with this get no reply at all
};

class Server {
public:
    Server(Handset handset, Faults faults = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the pty and starts answering; throws std::runtime_error when it cannot.
    void Start(const std::string& linkPath = "");
    void Stop();
    const std::string& SlavePath() const { return m_slavePath; }
    // Closes the line as an unplugged handset would.
    void HangUp();

    int CommandCount() const { return m_commands.load(); }
    std::vector<std::string> Commands() const;
    Handset Snapshot() const;
    void SetPmode(const std::string& answer);
    void SetFaults(const Faults& faults);

private:
    void Loop();
    void Answer(const std::string& command);
    void AnswerFrame(const std::string& wire);
    bool WriteAll(const std::string& bytes);

    Handset m_handset;
    Faults m_faults;
    std::vector<std::unique_ptr<CommandFamily>> m_families;
    mutable std::mutex m_lock;
    std::vector<std::string> m_log;
    std::atomic<int> m_commands{0};
    std::atomic<bool> m_stop{false};
    int m_master = -1;
    int m_slaveKeep = -1;  // held open so that the line stays up between the agent's opens
    int m_wake[2] = {-1, -1};
    bool m_echo = true;
    bool m_diagnostic = false;  // after "AT$QCDMG": frames instead of AT text
    std::string m_slavePath;
    std::string m_linkPath;
    std::thread m_thread;
};

std::unique_ptr<CommandFamily> MakeIdentityFamily();
std::unique_ptr<CommandFamily> MakePhonebookFamily();

}  // namespace emulator
