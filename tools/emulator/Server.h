#pragma once
// Serves a simulated handset on a pty, as a modem does: replies ended by "OK", errors as
// "ERROR" or "+CME ERROR: n", command echo until "ATE0". Each command goes to the registered
// families (Registry.h); the faults below apply to every command of every family.

#include "Family.h"
#include "Handset.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emulator {

// The n-th command (counting from 1) that starts with prefix; an empty prefix counts every
// command. n = 0: never.
struct Nth {
    std::string prefix;
    int n = 0;
    // "[PREFIX:]N", as the command line gives it: "AT#PBOKR=:3", "5". False when N is not a
    // whole number from 1 on.
    static bool Parse(const std::string& text, Nth& out);
};

struct Faults {
    int delayMs = 0;            // before every reply
    std::size_t chunkBytes = 0; // split replies into chunks of this many bytes (0: whole)
    int hangUpAfter = -1;       // hang up when this many commands have come in
    int hangUpMidReply = -1;    // hang up halfway through the reply to this command (1 = first)
    Nth hangUpAt;               // hang up instead of answering this command
    std::string garbage;        // bytes sent ahead of every reply ...
    Nth garbageAt;              // ... or, when set, ahead of this command's reply only
    std::string failPrefix;     // commands starting with this are refused
    Nth failAt;                 // this command is refused
    int failCme = -1;           // ... with "+CME ERROR: n" instead of "ERROR"
    std::string silentPrefix;   // commands starting with this get no reply at all
    Nth silentAt;               // this command gets no reply
    // A reply due while no peer has the line open is kept, and sent once one has it open again,
    // ahead of any answer to that peer: a slow handset still answering a killed agent. Once it is
    // on (at Start or from SetFaults) the server stops holding the line open, so that it sees
    // each peer close it.
    bool lateReplies = false;
};

class Server {
public:
    explicit Server(Handset handset, Faults faults = {});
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
    // Waits until n commands (frames included) have come in / have been dealt with (the reply
    // written, withheld by a fault, or kept for the next peer); false when the timeout passed first.
    bool WaitForCommands(int n, std::chrono::milliseconds timeout) const;
    bool WaitForReplies(int n, std::chrono::milliseconds timeout) const;
    // The late replies kept for the next peer, not yet written.
    int HeldReplies() const;

    Handset Snapshot() const;
    // A copy of one family's state: Snapshot<PhonebookState>().me.contacts
    template <class S>
    S Snapshot() const {
        std::lock_guard guard(m_lock);
        return m_handset.State<S>();
    }
    void SetPmode(const std::string& answer);
    // The counts of the Nth faults start again from here.
    void SetFaults(const Faults& faults);

private:
    void Loop();
    void Answer(const std::string& command);
    void AnswerFrame(const std::string& wire);
    void Replied();
    // Writes a reply, or keeps it (late replies) while no peer has the line open.
    void Deliver(const std::string& reply, const Faults& f);
    // Writes the kept replies, oldest first.
    void SendHeld();
    void Send(const std::string& reply, std::size_t chunkBytes);
    // Nobody has the line open: with the line not held, the master then reports a hang-up.
    bool NoPeer() const;
    bool WriteAll(const std::string& bytes);
    // Sleeps, woken early by Stop.
    void Pause(std::chrono::milliseconds time) const;

    Handset m_handset;
    Faults m_faults;
    int m_seen[4] = {0, 0, 0, 0};  // commands matching each Nth fault so far
    Session m_session;
    std::vector<std::unique_ptr<CommandFamily>> m_families;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_progress;
    std::vector<std::string> m_log;
    std::vector<std::string> m_held;  // late replies for the next peer
    std::atomic<int> m_commands{0};
    int m_replies = 0;
    std::atomic<bool> m_stop{false};
    int m_master = -1;
    int m_slaveKeep = -1;  // held open so that the line stays up between the agent's opens (not with late replies)
    int m_wake[2] = {-1, -1};
    std::string m_slavePath;
    std::string m_linkPath;
    std::thread m_thread;
};

}  // namespace emulator
