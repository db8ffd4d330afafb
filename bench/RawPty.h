#pragma once
// The floor for the link benchmarks: the same bytes over the same pty with plain write and
// read, no completion test, no conversion.

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

class RawPty {
public:
    explicit RawPty(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
        Exchange("ATE0\r");
    }
    ~RawPty() { ::close(m_fd); }
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;

    // Writes the command and reads until the reply ends in "OK\r\n"; returns the reply's size.
    std::size_t Exchange(const std::string& command) {
        (void)!::write(m_fd, command.data(), command.size());
        m_reply.clear();
        char buf[4096];
        while (m_reply.size() < 4 || m_reply.compare(m_reply.size() - 4, 4, "OK\r\n") != 0) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) break;
            m_reply.append(buf, static_cast<std::size_t>(n));
        }
        return m_reply.size();
    }

private:
    int m_fd;
    std::string m_reply;
};
