#pragma once
// The syncs a test interrupts: each family's sync against each PC side (the PC table, or a
// folder given with --with), from a start with changes on both sides, and what is needed to
// judge it afterwards: both sides' final state, a clean run's, and a sync right after that has
// nothing to do. With the helpers the kill tests share (beside the sync tests' own, in
// SyncRuns.h): a run killed at a chosen moment, a seeded random source that says its seed.

#include "AgentProcess.h"
#include "Server.h"
#include "support/Process.h"
#include "support/SyncRuns.h"
#include "support/TempDir.h"

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// Starts the agent with args and kills it (SIGKILL) late after the handset got its at-th
// command, or once it ended by itself. False when it did not end after the kill.
bool KillAtCommand(emulator::Server& server, const std::vector<std::string>& args, int at, std::chrono::microseconds late,
                   const std::string& scratch);

// The number of the handset's command (1 = the first) that is the n-th to start with prefix,
// waited for while the agent runs; 0 when it did not come.
int WaitForNth(const emulator::Server& server, const std::string& prefix, int n, ChildProcess& agent);

// A random source seeded by ZDZ_KILL_SEED when set, else by fallback; the seed is printed so
// that a failure can be run again.
std::mt19937 SeededRandom(unsigned fallback);

// What a sync leaves, side by side: each part ("handset ME", "pc") the entries it holds, by their
// content, as many times as it holds them.
struct SyncState {
    std::map<std::string, std::multiset<std::string>> parts;
    bool operator==(const SyncState&) const = default;
};
// What got holds more or less than expected, a line an entry.
std::string Difference(const SyncState& got, const SyncState& expected);

// Where one run of a case keeps its PC side: the data directory, and the folder with --with.
struct PcSide {
    std::string data, folder;
};

// One family's sync against one PC side.
struct SyncCase {
    const char* name;
    // The sync's arguments, --with left out; a --prefer settles the conflict the changes make
    // (the first sync runs without it).
    std::vector<std::string> sync;
    // The first sync's arguments, when they are other than the sync's without its --prefer.
    std::vector<std::string> first = {};
    bool folder = false;            // the PC side is a folder (--with DIR), not the PC table
    // Entries added to the sample handset before the first sync.
    std::function<void(emulator::Handset&)> prepare;
    // The changes after the first sync: on the handset, and on the PC side.
    std::function<void(emulator::Handset&)> onHandset;
    std::function<void(const PcSide&)> onPc;
    // Both sides' state.
    std::function<SyncState(const emulator::Server&, const PcSide&)> state;
    // A sync that did its job (exit 0, or what the case's changes must report).
    std::function<bool(const AgentRun&)> done;
};

inline void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

// The cases: every family and every PC side the agent syncs with.
const std::vector<SyncCase>& SyncCases();

// A case's start, made once: the handset and the PC side synced once, then changed. Each run
// starts from a copy of it in the same places, since a folder's base is kept by its path.
class SyncBench {
public:
    explicit SyncBench(const SyncCase& c);
    SyncBench(const SyncBench&) = delete;
    SyncBench& operator=(const SyncBench&) = delete;

    // The PC side put back to the start, and the handset of the start.
    emulator::Handset Start();
    // The sync's whole command line on this bench's PC side.
    std::vector<std::string> Args() const;
    const PcSide& Side() const { return m_side; }
    const std::string& Scratch() const { return m_scratch.path(); }
    // A clean sync of the start: its state, and how many commands it took.
    SyncState Reference(int* exchanges = nullptr);
    // The clean sync after interrupted ones, on the handset they left: it does its job and
    // leaves no conflict, both sides end as the reference did, and the sync after it has
    // nothing to do and sends no write.
    void Finish(const emulator::Handset& handset, const SyncState& reference);

private:
    const SyncCase& m_case;
    TempDir m_base, m_scratch;
    PcSide m_side, m_kept;
    emulator::Handset m_changed;  // the handset synced once, then changed
};

}  // namespace testing_support
