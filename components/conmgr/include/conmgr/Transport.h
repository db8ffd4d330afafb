#pragma once
// The byte link under the connection manager. The serial port is one; tests plug in others.

#include <zeduduza/platform/NClientDll.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace conmgr {

class Transport {
public:
    virtual ~Transport() = default;
    // Drops bytes that arrived and were not read (late replies, unsolicited lines); with quiet
    // above zero it goes on dropping until no byte has come for that long, at most cap in all.
    // Returns the number of bytes dropped; throws CConMgrError when the link hung up.
    virtual std::size_t Drain(std::chrono::microseconds quiet, std::chrono::milliseconds cap) = 0;
    // Writes every byte or throws CConMgrError.
    virtual void Write(std::string_view bytes) = 0;
    // Waits up to timeout for bytes and reads what has arrived, at most capacity bytes.
    // Returns 0 when nothing arrived in time; throws CConMgrError when the link hung up.
    virtual std::size_t Read(unsigned char* buffer, std::size_t capacity, std::chrono::milliseconds timeout) = 0;
    // A name for messages ("/dev/ttyACM0").
    virtual std::string Name() const = 0;
    // Whether a reply owed to an earlier run may still be on its way: that run did not close
    // the link in step (it was killed, crashed or lost step), or nothing says how it ended.
    virtual bool MayHoldLateReplies() const { return false; }
    // Said just before an orderly close with no reply owed, so that the next run can trust the
    // line to be quiet.
    virtual void ClosingInStep() {}
};

// The next CM_InitConMgr uses this transport instead of opening the serial device.
void UseTransport(std::shared_ptr<Transport> transport);

// The description of the last error the connection manager threw ("" when none), so that a
// program can tell a person what failed after the library has swallowed the error.
std::wstring LastErrorText();
// Components that talk through the connection manager (the handset's identification) keep
// their own errors here too, so that the program finds them in the same place.
void RememberError(const CConMgrError& error);

// One exchange of a start (identification, echo off): as CM_Send, but bounded by the short
// start-up timeout, so that a dead or silent port fails within seconds.
void SendAtStart(const wchar_t* command, wchar_t* response);

// Opens the link as CM_InitConMgr does (the device locked, echo off, the line in step), with
// endCheck as its completion test, and keeps it for the next CM_InitConMgr, which takes it over
// instead of opening the port again: the link the identification opens is the run's. Throws
// CConMgrError as CM_InitConMgr does; a failed open leaves nothing open.
void OpenForStart(CM_EndCheckProc endCheck);

// The phone mode CM_GetPhoneMode reports: 1 when the handset talks in diagnostic frames.
void SetPhoneMode(unsigned short mode);

// Reply bytes as the wide text of the response buffer: UTF-8, with each byte that is not part
// of a valid sequence kept as the Latin-1 character of that value; a diagnostic frame's bytes
// one character each. Writes at most capacity - 1 characters and the terminator; returns the
// number of characters written before it. capacity must be at least 1.
std::size_t DecodeReply(const unsigned char* bytes, std::size_t count, bool frame, wchar_t* out,
                        std::size_t capacity);

// A transport that plays back replies a test loaded and records the commands it was given.
class ScriptedTransport : public Transport {
public:
    // The reply to the next command not yet answered, as the chunks in which its bytes arrive.
    void QueueReply(std::vector<std::string> chunks);
    void QueueReply(std::string whole) { QueueReply(std::vector<std::string>{std::move(whole)}); }
    // Bytes waiting on the line before the next command (a late reply, an unsolicited line).
    void InjectPending(std::string bytes) { m_pending.push_back(std::move(bytes)); }
    // Reading past the replies given: hang up instead of timing out.
    void HangUpWhenDry(bool hangUp) { m_hangUpWhenDry = hangUp; }
    // A plain "AT" (the resynchronisation after a reply out of step) is answered "OK" by the
    // link itself, so that a script lists only the replies of the commands it is about.
    void AnswerPlainAt(bool answer) { m_answerPlainAt = answer; }

    const std::vector<std::string>& Commands() const { return m_commands; }
    void ClearCommands() { m_commands.clear(); }

    std::size_t Drain(std::chrono::microseconds quiet, std::chrono::milliseconds cap) override;
    void Write(std::string_view bytes) override;
    std::size_t Read(unsigned char* buffer, std::size_t capacity, std::chrono::milliseconds timeout) override;
    std::string Name() const override { return "scripted link"; }

private:
    std::vector<std::vector<std::string>> m_replies;
    std::vector<std::string> m_pending;  // chunks ready to be read
    std::size_t m_offset = 0;            // read position inside m_pending.front()
    std::vector<std::string> m_commands;
    bool m_hangUpWhenDry = false;
    bool m_answerPlainAt = true;
};

// Opens a serial device in raw mode (8 data bits, no parity, one stop bit) and takes it for
// this process alone: an advisory lock on the open file and the terminal's exclusive mode. A
// device another process holds gives CM_ERR_NO_DEVICE, "DEVICE is in use by process N".
// While it is open a record of the device's use (UseRecordPath) says that a run is on it; only
// an orderly close in step removes it, so a run killed or crashed leaves it for the next.
// Before each command one zero-timeout poll looks for stale bytes (drained only when some
// wait); replies are read with one blocking read per chunk, so that an exchange makes the
// calls a bare write and read would, and one more.
std::shared_ptr<Transport> OpenSerial(const std::string& device, long baud);

// The file that records a run on the device with this number (st_rdev): in /tmp, the same for
// every run whatever its settings, so that no run can miss the one before.
std::string UseRecordPath(dev_t device);

// The process holding a lock on the file with this device and inode number, from the text of
// /proc/locks ("1: FLOCK  ADVISORY  WRITE 4711 00:19:7 0 EOF"); nullopt when none does.
std::optional<pid_t> LockHolder(std::string_view procLocks, unsigned major, unsigned minor, unsigned long inode);

}  // namespace conmgr
