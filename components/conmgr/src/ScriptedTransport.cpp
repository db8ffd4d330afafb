#include "conmgr/Transport.h"

#include "platform/NClientDll.h"

#include <algorithm>
#include <cstring>

namespace conmgr {

void ScriptedTransport::QueueReply(std::vector<std::string> chunks) { m_replies.push_back(std::move(chunks)); }

// Scripted bytes are all there at once: what waits is all a drain finds.
std::size_t ScriptedTransport::Drain(std::chrono::microseconds, std::chrono::milliseconds) {
    std::size_t dropped = 0;
    for (const auto& chunk : m_pending) dropped += chunk.size();
    dropped -= std::min(dropped, m_offset);
    m_pending.clear();
    m_offset = 0;
    return dropped;
}

void ScriptedTransport::Write(std::string_view bytes) {
    m_commands.emplace_back(bytes);
    if (m_answerPlainAt && bytes == "AT\r") {
        m_pending.emplace_back("\r\nOK\r\n");
        return;
    }
    if (m_replies.empty()) return;
    for (auto& chunk : m_replies.front()) m_pending.push_back(std::move(chunk));
    m_replies.erase(m_replies.begin());
}

std::size_t ScriptedTransport::Read(unsigned char* buffer, std::size_t capacity, std::chrono::milliseconds) {
    while (!m_pending.empty() && m_offset >= m_pending.front().size()) {
        m_pending.erase(m_pending.begin());
        m_offset = 0;
    }
    if (m_pending.empty()) {
        // Nothing more will come: report at once what a real link reports after its wait.
        if (m_hangUpWhenDry) throw CConMgrError(CM_ERR_HANGUP, L"scripted link: hung up");
        throw CConMgrError(CM_ERR_TIMEOUT, L"scripted link: no complete reply");
    }
    const std::string& chunk = m_pending.front();
    const std::size_t n = std::min(capacity, chunk.size() - m_offset);
    std::memcpy(buffer, chunk.data() + m_offset, n);
    m_offset += n;
    return n;
}

}  // namespace conmgr
