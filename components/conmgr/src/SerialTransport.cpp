// The handset's serial device: raw termios, poll for whole chunks.

#include "conmgr/Transport.h"

#include "framework/CString.h"
#include "platform/NClientDll.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace conmgr {

namespace {

CConMgrError SystemError(DWORD code, const std::string& action, int err) {
    const std::string text = action + ": " + std::strerror(err);
    return CConMgrError(code, FromUtf8(text).c_str());
}

speed_t SpeedOf(long baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B115200;
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    // close is not retried on EINTR: the descriptor is released whatever it returns.
    ~FileDescriptor() { if (m_fd >= 0) ::close(m_fd); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

class SerialTransport : public Transport {
public:
    SerialTransport(const std::string& device, long baud)
        : m_device(device), m_fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (m_fd.get() < 0) throw SystemError(CM_ERR_NO_DEVICE, "cannot open " + device, errno);
        termios tio{};
        if (::tcgetattr(m_fd.get(), &tio) != 0)
            throw SystemError(CM_ERR_NO_DEVICE, "cannot read the line settings of " + device, errno);
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, SpeedOf(baud));
        ::cfsetospeed(&tio, SpeedOf(baud));
        if (::tcsetattr(m_fd.get(), TCSANOW, &tio) != 0)
            throw SystemError(CM_ERR_NO_DEVICE, "cannot set the line settings of " + device, errno);
    }

    void Discard() override {
        ::tcflush(m_fd.get(), TCIFLUSH);
        unsigned char scratch[4096];
        for (;;) {  // what tcflush could not reach (a pty peer still writing)
            const ssize_t n = ::read(m_fd.get(), scratch, sizeof scratch);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }

    void Write(std::string_view bytes) override {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd.get(), bytes.data() + done, bytes.size() - done);
            if (n > 0) { done += static_cast<size_t>(n); continue; }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                pollfd p{m_fd.get(), POLLOUT, 0};
                if (::poll(&p, 1, 10000) > 0 && !(p.revents & (POLLHUP | POLLERR))) continue;
                throw CConMgrError(CM_ERR_HANGUP, FromUtf8("cannot write to " + m_device + ": the link does not take data").c_str());
            }
            throw SystemError(CM_ERR_HANGUP, "cannot write to " + m_device + " (handset unplugged?)", errno);
        }
    }

    size_t Read(unsigned char* buffer, size_t capacity, std::chrono::milliseconds timeout) override {
        pollfd p{m_fd.get(), POLLIN, 0};
        int ready;
        do ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
        while (ready < 0 && errno == EINTR);
        if (ready < 0) throw SystemError(CM_ERR_HANGUP, "cannot wait for " + m_device, errno);
        if (ready == 0) return 0;
        for (;;) {
            const ssize_t n = ::read(m_fd.get(), buffer, capacity);
            if (n > 0) return static_cast<size_t>(n);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return 0;
            if (n == 0) throw CConMgrError(CM_ERR_HANGUP, FromUtf8("the link " + m_device + " hung up (handset unplugged?)").c_str());
            throw SystemError(CM_ERR_HANGUP, "the link " + m_device + " hung up (handset unplugged?)", errno);
        }
    }

    std::string Name() const override { return m_device; }

private:
    std::string m_device;
    FileDescriptor m_fd;
};

}  // namespace

std::shared_ptr<Transport> OpenSerial(const std::string& device, long baud) {
    return std::make_shared<SerialTransport>(device, baud);
}

}  // namespace conmgr
