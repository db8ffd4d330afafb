#pragma once
// One command, one reply: the exchange every handset operation goes through, and the checked
// forms that keep each reply in step with the command that asked for it.

#include "framework/CString.h"
#include "record/ReadOutcome.h"

#include <memory>

namespace zdz {

// A reply buffer of CM_RESPONSE_CHARS wide characters, on the heap. Exchanges follow one
// another, so a reply's buffer, once dropped, serves the next reply of the thread instead of a
// fresh allocation of 320 KB for every command.
class Reply {
public:
    Reply();
    ~Reply();
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) noexcept = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    wchar_t* Buffer() { return m_text.get(); }
    const wchar_t* Text() const { return m_text.get(); }
    // The handset refused: a line of the reply is an error answer.
    bool IsError() const;
    // The reply filled the whole buffer: what was read of it may be cut.
    bool IsFull() const;

private:
    std::unique_ptr<wchar_t[]> m_text;
};

// Sends the command with the fixed arguments of every exchange and returns the reply.
// Link failures pass through as CConMgrError.
Reply Exchange(const CString& command);
Reply Exchange(const wchar_t* command);

template <class... Args>
Reply ExchangeF(const wchar_t* format, const Args&... args) {
    CString command;
    command.Format(format, args...);
    return Exchange(command);
}

// Exchanges that belong together, a write and the read-back that records what the handset
// kept: a stop the person asks for meanwhile waits until the scope ends, so that nothing the
// handset was given goes unrecorded for it.
class StopHold {
public:
    StopHold();
    ~StopHold();
    StopHold(const StopHold&) = delete;
    StopHold& operator=(const StopHold&) = delete;
};

// Brings the line back in step (drained until quiet, then "AT" answered by "OK" alone);
// throws CConMgrError (CM_ERR_OUT_OF_STEP) when it cannot.
void Resync();

// Judges one reply to a command that changes nothing: what it says of the slot, the count or
// the name asked for. Unreadable when it is not the answer to this command (another header,
// another position, a line that is no answer).
class ReplyJudge {
public:
    virtual ReadOutcome operator()(const Reply& reply) = 0;

protected:
    ~ReplyJudge() = default;
};

// Asks a command that changes nothing (a read, a count, a selection). A reply the judge finds
// unreadable, an "OK" alone that more bytes follow (a stray OK ahead of the real reply), or
// no reply in time, and the line is brought back in step and the command asked once more;
// the second answer stands. Truncated when the reply filled the buffer.
ReadOutcome AskRead(const CString& command, ReplyJudge& judge);

template <class Judge>
ReadOutcome AskRead(const CString& command, Judge judge) {
    struct Adapter final : ReplyJudge {
        explicit Adapter(Judge& j) : judge(j) {}
        ReadOutcome operator()(const Reply& reply) override { return judge(reply); }
        Judge& judge;
    } adapter(judge);
    return AskRead(command, static_cast<ReplyJudge&>(adapter));
}

// What a reply to a question says: Entry when it holds the answer, Refused for an error
// answer, Unreadable for anything else.
ReadOutcome Judged(const Reply& reply, bool answered);

// A selection or a mark (a command that changes nothing stored), answered by "OK" alone and
// asked as a read is: Entry when it was taken.
ReadOutcome AskSelection(const CString& command);

// Sends a command that changes the handset (a write, a delete, a send), once.
ChangeAnswer AskChange(const CString& command);

}  // namespace zdz
