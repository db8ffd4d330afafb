#pragma once
// The messages' trusted workflows: a memory's boxes read whole and their mirror rows replaced in
// one short transaction (each box to the count the handset gives), drafts written with each read
// back into the mirror, a message sent and its sending state followed, deletes that keep the
// mirror's numbering in step with the handset's, and the PC table's deletes. They print nothing:
// each returns what it did and an error value, and tells its progress and its notes about single
// messages to an observer.
//
//   zdz::Observer quiet;
//   zdz::MessagesWorkflows workflows(app.Messages(), quiet);
//   const zdz::SmsLoad load = workflows.Load(TARGET_ALL);
//   if (load.error) std::puts(load.error.cause.c_str());

#include <zeduduza/messages/MessagesSession.h>
#include <zeduduza/record/Outcome.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zdz {

// One message memory of the handset, as the workflows address it.
struct SmsMemory {
    ETargetType target;     // TARGET_ME or TARGET_SM
    MobileStorage storage;
    const char* name;       // "handset memory", "SIM"
    int capacity;           // messages it holds at most
};

// TARGET_SM: the SIM; anything else: the handset memory.
SmsMemory SmsMemoryOf(ETargetType target);
// "received", "drafts", "sent".
const char* SmsBoxName(MsgClass cls);
// The received, drafts and sent boxes, in the order a LOAD reads them.
std::vector<MsgClass> AllSmsBoxes();
// "unknown", "nothing sent", "sending", "sent", "failed", "stopped".
const char* SendingStateName(ESendingStatus state);

struct SmsLoaded {
    SmsMemory memory;
    std::vector<CSmsItem> messages;  // as read, and as the mirror now holds them
};

// What a LOAD read and put into the mirror, memory by memory (the handset's before the SIM).
// error: the memory that failed is left as it was, and the ones after it are not read.
struct SmsLoad {
    Error error;
    std::vector<SmsLoaded> loaded;
};

struct SmsWriteOptions {
    // The messages to write in place of the PC table's, each known by its index.
    std::optional<std::vector<CSmsItem>> messages;
    std::function<bool(int index)> takes;  // the PC table's messages to write; unset: every one
    // Each draft about to be sent, as it goes (index: its PC message): false, it is not sent
    // (counted refused). A sync records its intent here, before the handset can take it.
    std::function<bool(int index, const CSmsItem& sent)> writing;
    // Each draft the handset took and gave back: as written, and the handset's copy as it is
    // compared with it (a text the handset reads back only up to its first quote is told as a
    // warning, and kept as written here).
    std::function<void(const CSmsItem& given, const CSmsItem& kept)> stored;
};

// What a WRITE to the handset memory's drafts did. finished: it went through the PC messages
// (or up to a full memory, an unclear answer or a draft the mirror could not record; error then
// says which); else error stopped it before or between the drafts.
struct SmsWrite {
    Error error;
    SmsMemory memory{};
    bool finished = false;
    int written = 0, refused = 0;
    int left = 0;             // messages not written because the memory is full
    bool unrecorded = false;  // the last one written is on the handset, but not in the mirror
};

// How a SEND follows the sending: the handset is asked its state every pollInterval until it
// has sent, failed or stopped, or timeLimit has passed.
struct SmsSendOptions {
    std::chrono::milliseconds pollInterval{250};
    std::chrono::milliseconds timeLimit{60000};
    // Asked at each turn once the message has gone; true: the sending is stopped (once).
    std::function<bool()> stopRequested;
    std::function<void()> sending;                                 // the send command is about to go
    std::function<void()> stopping;                                // the stop was asked of the handset
    std::function<void(int turn, ESendingStatus state)> reported;  // each state the handset reported
    std::function<void()> settled;                                 // the asking is over
    // The sent copy read back: as sent, and as compared (see SmsWriteOptions::stored).
    std::function<void(const CSmsItem& given, const CSmsItem& kept)> stored;
};

struct SmsSend {
    Error error;
    SmsMemory memory{};
    bool sent = false;        // the handset reports it sent
    bool timedOut = false;    // still not settled after the time limit
    ESendingStatus state = SENDING_UNKNOWN;  // the last state the handset reported
    int destinations = 0;
    bool unrecorded = false;  // sent, but the mirror could not record its copy
};

// A handset delete of one message. selected: false when the memory's selection failed (the
// handset was asked nothing else). stale: the handset deleted it, the mirror could not follow.
struct SmsDelete {
    Error error;
    bool selected = true;
    bool deleted = false;
    bool stale = false;
};

// What a DELETEALL of one box did. finished: every message of the box was asked for (some may
// have been refused); else error stopped it (a load or the memory's selection failed).
struct SmsDeleteAll {
    Error error;
    SmsMemory memory{};
    bool finished = false;
    int deleted = 0, refused = 0;
    bool stale = false;  // the mirror missed a delete the handset made
};

// The PC table's delete of one message or of all; deleted: the rows taken away.
struct SmsPcDelete {
    Error error;
    int deleted = 0;
};

class MessagesWorkflows {
public:
    MessagesWorkflows(MessagesSession& session, Observer& observer);

    // Reads the boxes of the memory (TARGET_ME, TARGET_SM, or TARGET_ALL: both), each to the
    // count the handset gives, then replaces their mirror rows in one transaction; a memory that
    // cannot be read whole keeps its mirror rows.
    SmsLoad Load(ETargetType target, const std::vector<MsgClass>& boxes = AllSmsBoxes());
    // Loads the handset memory, then writes each PC message as a draft, files the handset's copy
    // in the mirror at once, and stops at a full memory.
    SmsWrite Write(const SmsWriteOptions& options = {});
    // Loads the memory (TARGET_SM: the SIM, else the handset's), sends the message from it and
    // follows the sending; once sent, its copy from the sent box goes into the mirror.
    SmsSend Send(ETargetType target, CSmsItem message, const SmsSendOptions& options = {});
    // The same for message index of the PC table.
    SmsSend Send(ETargetType target, int pcIndex, const SmsSendOptions& options = {});
    // Deletes message index of a box (drafts or sent) of the memory, as the mirror holds it,
    // from the handset and the mirror, whose numbering then closes the gap as the handset's does.
    SmsDelete Delete(ETargetType target, MsgClass box, int index);
    // Loads the box, then deletes every message of it, from the highest index down.
    SmsDeleteAll DeleteAll(ETargetType target, MsgClass box);
    // The PC table's message index, or every message (nullopt), in one transaction.
    SmsPcDelete DeleteFromPc(std::optional<int> index);
    // Every row of a table as the mapping reads it, or why it cannot be read to its end.
    std::optional<std::vector<CSmsItem>> Rows(MsgMdb::CSms& table, Error& error);

private:
    struct Scan;
    Error Fail(Fault fault, std::string cause, int entry = -1, int sqlite = 0) const;
    bool Selected(const SmsMemory& m, Error& error, const char* after);
    std::optional<SSmsInfo> Counts(const SmsMemory& m, Error& error);
    Scan ReadBoxes(const SmsMemory& m, const std::vector<MsgClass>& boxes, const SSmsInfo& counts);
    Error ReplaceMirror(const SmsMemory& m, const std::vector<MsgClass>& boxes, const std::vector<CSmsItem>& messages);
    std::optional<std::vector<CSmsItem>> LoadMemory(const SmsMemory& m, const std::vector<MsgClass>& boxes, Error& error);
    CSmsItem Filed(const SmsMemory& m, MsgClass cls, const CSmsItem& sent,
                   const std::function<void(const CSmsItem&, const CSmsItem&)>& stored);
    bool Mirror(const SmsMemory& m, CSmsItem item, Error& error);
    SmsDelete DeleteOnHandset(const SmsMemory& m, const CSmsItem& item);

    MessagesSession& m_session;
    Observer& m_observer;
    EOperationType m_operation = OP_LOAD;  // the workflow running, for its errors
};

}  // namespace zdz
