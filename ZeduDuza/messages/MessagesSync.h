#pragma once
// A memory's messages archived into the PC side (the PC table, or a folder of .eml files): every
// message of every box that the PC side does not hold yet is added (a received one known by its sender, text and time; a draft or a
// sent one by its destinations and text), and nothing is taken from the PC side when the
// handset deletes a message. A message the person deletes on the PC side stays deleted there:
// its pair is kept (out of the PC's numbering) while the handset holds the message, so that it
// is not archived again. The PC side's drafts made since the last sync go to the handset
// memory's drafts and are paired as they are written, so that they never come back as new. A
// file of the folder that cannot be read is named (refused) and left alone, its pair kept; a
// message a file cannot hold as it is is not archived, and told.
// It is no three-way sync: it shares the sync engine's pieces (the sync state, its intents,
// the changes told as made), not its plan. Each draft's write is recorded in the sync state
// before it is sent and settled on the next run by what the drafts box then holds. It prints
// nothing.
//
//   zdz::SmsSync sync = zdz::MessagesSync(app.Messages(), observer).Run(TARGET_ME, {});
//   for (const zdz::SyncChange& c : sync.changes) ...

#include <zeduduza/db/SyncEngine.h>
#include <zeduduza/messages/MessagesWorkflows.h>

#include <functional>
#include <string>

namespace zdz {

struct SmsSyncOptions {
    std::string side = "pc";  // the PC table's side in the sync state
    // The PC side as a folder of one .eml file per message (messages/MessageFile.h) in place of
    // the PC table; its sync state is kept for "dir:" and the folder's absolute path.
    std::string folder;
    // Each change once it is done: the PC table's when they commit, each draft after its read-back.
    std::function<void(const SyncChange&)> made;
    // Each draft the handset took, as the PC gave it and as the handset keeps it.
    std::function<void(const CSmsItem& given, const CSmsItem& stored)> stored;
};

// What the archive of one memory did: the engine's outcome, and the memory.
struct SmsSync : SyncOutcome {
    SmsMemory memory{};
    // Messages deleted on the PC side that the memory still holds: their pairs say they were
    // archived, so they are not archived again.
    int keptDeleted = 0;
};

// What a message is known by in the archive: its box, and its sender, text and time (received)
// or its destinations and text (a draft, a sent one).
std::string SmsIdentity(const CSmsItem& message);

class MessagesSync {
public:
    MessagesSync(MessagesSession& session, Observer& observer);
    // TARGET_ME or TARGET_SM; only the handset memory keeps drafts, so only its sync writes them.
    SmsSync Run(ETargetType target, const SmsSyncOptions& options = {});

private:
    MessagesSession& m_session;
    Observer& m_observer;
};

}  // namespace zdz
