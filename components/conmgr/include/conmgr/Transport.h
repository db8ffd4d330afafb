#pragma once
// The byte link under the connection manager. The serial port is one; tests plug in others.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace conmgr {

class Transport {
public:
    virtual ~Transport() = default;
    // Drops bytes that arrived and were not read (late replies, unsolicited lines).
    virtual void Discard() = 0;
    // Writes every byte or throws CConMgrError.
    virtual void Write(std::string_view bytes) = 0;
    // Waits up to timeout for bytes and reads what has arrived, at most capacity bytes.
    // Returns 0 when nothing arrived in time; throws CConMgrError when the link hung up.
    virtual std::size_t Read(unsigned char* buffer, std::size_t capacity, std::chrono::milliseconds timeout) = 0;
    // A name for messages ("/dev/ttyACM0").
    virtual std::string Name() const = 0;
};

// The next CM_InitConMgr uses this transport instead of opening the serial device.
void UseTransport(std::shared_ptr<Transport> transport);

// The description of the last error the connection manager threw ("" when none), so that a
// program can tell a person what failed after the library has swallowed the error.
std::wstring LastErrorText();

// The phone mode CM_GetPhoneMode reports: 1 when the handset talks in diagnostic frames.
void SetPhoneMode(unsigned short mode);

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

    const std::vector<std::string>& Commands() const { return m_commands; }
    void ClearCommands() { m_commands.clear(); }

    void Discard() override;
    void Write(std::string_view bytes) override;
    std::size_t Read(unsigned char* buffer, std::size_t capacity, std::chrono::milliseconds timeout) override;
    std::string Name() const override { return "scripted link"; }

private:
    std::vector<std::vector<std::string>> m_replies;
    std::vector<std::string> m_pending;  // chunks ready to be read
    std::size_t m_offset = 0;            // read position inside m_pending.front()
    std::vector<std::string> m_commands;
    bool m_hangUpWhenDry = false;
};

// Opens a serial device in raw mode: 8 data bits, no parity, one stop bit.
std::shared_ptr<Transport> OpenSerial(const std::string& device, long baud);

}  // namespace conmgr
