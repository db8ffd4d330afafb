// The handset's serial device: raw termios, poll for whole chunks, one process at a time.

#include "conmgr/Transport.h"

#include "framework/CString.h"
#include "platform/NClientDll.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace conmgr {

namespace {

CConMgrError SystemError(DWORD code, const std::string& action, int err) {
    const std::string text = action + ": " + std::strerror(err);
    return CConMgrError(code, FromUtf8(text).c_str());
}

bool SpeedOf(long baud, speed_t& speed) {
    switch (baud) {
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    case 230400: speed = B230400; return true;
    case 460800: speed = B460800; return true;
    case 921600: speed = B921600; return true;
    default: return false;
    }
}

// "DEVICE is in use by process N", N from the lock table when the holder can be found there.
CConMgrError InUse(const std::string& device, const struct stat& st) {
    std::optional<pid_t> holder;
    std::ifstream in("/proc/locks");
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        holder = LockHolder(text.str(), major(st.st_dev), minor(st.st_dev), st.st_ino);
    }
    const std::string who = holder ? "process " + std::to_string(*holder) : "another process";
    return CConMgrError(CM_ERR_NO_DEVICE, FromUtf8(device + " is in use by " + who).c_str());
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
        speed_t speed{};
        if (!SpeedOf(baud, speed))
            throw CConMgrError(CM_ERR_SETTINGS, FromUtf8("ZEDUDUZA_BAUD " + std::to_string(baud) + " is not a line speed of this link").c_str());
        if (m_fd.get() < 0) {
            const int err = errno;
            struct stat st{};
            // A terminal in exclusive mode refuses a second open with EBUSY.
            if (err == EBUSY && ::stat(device.c_str(), &st) == 0) throw InUse(device, st);
            throw SystemError(CM_ERR_NO_DEVICE, "cannot open " + device, err);
        }
        // The lock keeps out a second agent of ours even where exclusive mode does not (root);
        // exclusive mode keeps out every other program that opens the device after us.
        if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            struct stat st{};
            if (err == EWOULDBLOCK && ::fstat(m_fd.get(), &st) == 0) throw InUse(device, st);
            throw SystemError(CM_ERR_NO_DEVICE, "cannot lock " + device, err);
        }
        // Only the holder of the lock reads and writes the record of the device's use.
        struct stat st{};
        m_mayHoldLate = ::fstat(m_fd.get(), &st) != 0 || TakeRecord(st.st_rdev);
        termios tio{};
        if (::tcgetattr(m_fd.get(), &tio) != 0)
            throw SystemError(CM_ERR_NO_DEVICE, "cannot read the line settings of " + device, errno);
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // A read waits at most a tenth of a second for its first byte (see Read).
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 1;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        if (::tcsetattr(m_fd.get(), TCSANOW, &tio) != 0)
            throw SystemError(CM_ERR_NO_DEVICE, "cannot set the line settings of " + device, errno);
        // Replies are read on a blocking descriptor of their own: one read waits for the bytes
        // where a poll and a read would take two calls. Opened after CLOCAL is set, so that it
        // never waits for a carrier, and before exclusive mode, which would refuse it.
        m_read = std::make_unique<FileDescriptor>(::open(device.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        if (m_read->get() < 0) throw SystemError(CM_ERR_NO_DEVICE, "cannot open " + device, errno);
        m_exclusive = ::ioctl(m_fd.get(), TIOCEXCL) == 0;
    }
    ~SerialTransport() override { Release(); }
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    std::size_t Drain(std::chrono::microseconds quiet, std::chrono::milliseconds cap) override {
        // Most exchanges find the line quiet: one poll, and no read unless bytes wait. The wait
        // is timed to the microsecond (ppoll): a quiet of a fraction of a millisecond is
        // waited as such, not rounded up to the next tick.
        const auto deadline = std::chrono::steady_clock::now() + cap;
        std::size_t dropped = 0;
        auto wait = std::max(quiet, std::chrono::microseconds(0));
        for (;;) {
            pollfd p{m_fd.get(), POLLIN, 0};
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
            const timespec timeout{static_cast<time_t>(seconds.count()),
                                   static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
            const int ready = ::ppoll(&p, 1, &timeout, nullptr);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return dropped;
            if (!(p.revents & POLLIN)) {
                if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                    throw CConMgrError(CM_ERR_HANGUP, FromUtf8("the link " + m_device + " hung up (handset unplugged?)").c_str());
                return dropped;
            }
            unsigned char scratch[4096];
            for (;;) {  // the non-blocking side: whatever waits now
                const ssize_t n = ::read(m_fd.get(), scratch, sizeof scratch);
                if (n > 0) { dropped += static_cast<std::size_t>(n); continue; }
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (quiet.count() <= 0 || left.count() <= 0) return dropped;
            wait = std::min(quiet, left);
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

    // The wait ends within a tenth of a second of the timeout.
    size_t Read(unsigned char* buffer, size_t capacity, std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const ssize_t n = ::read(m_read->get(), buffer, capacity);
            if (n > 0) return static_cast<size_t>(n);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw SystemError(CM_ERR_HANGUP, "the link " + m_device + " hung up (handset unplugged?)", errno);
            // Nothing: a tenth of a second went by, or the line hung up (a hung-up terminal
            // reads as empty at once). Only here, off the common path, is the line asked which.
            pollfd p{m_fd.get(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                throw CConMgrError(CM_ERR_HANGUP, FromUtf8("the link " + m_device + " hung up (handset unplugged?)").c_str());
            if (std::chrono::steady_clock::now() >= deadline) return 0;
        }
    }

    std::string Name() const override { return m_device; }

    bool MayHoldLateReplies() const override { return m_mayHoldLate; }

    void ClosingInStep() override {
        if (!m_record.empty()) ::unlink(m_record.c_str());
        m_record.clear();
    }

private:
    // Marks the device as in use until an orderly close; true when the last run left its mark
    // (it did not end in step), or when no mark can be kept, which leaves the next run as unsure.
    // The name in /tmp is open to anyone: only the person's own plain file, which no one else
    // may write, is a mark a run of theirs left. Another user's file there is none and is left
    // alone (no mark can be kept beside it, and none is trusted); the person's own link or
    // loose file is removed and made afresh.
    bool TakeRecord(dev_t device) {
        const std::string path = UseRecordPath(device);
        struct stat st{};
        const bool there = ::lstat(path.c_str(), &st) == 0;
        if (there && st.st_uid != ::geteuid()) return false;
        const bool left = there && S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        if (there && !left) ::unlink(path.c_str());
        const FileDescriptor record(::open(path.c_str(), O_WRONLY | O_CREAT | (left ? O_TRUNC : O_EXCL) | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (record.get() < 0) return true;
        m_record = path;
        // The file being there is the mark; the process in it is for a person who finds one.
        const std::string pid = std::to_string(::getpid()) + "\n";
        (void)!::write(record.get(), pid.data(), pid.size());
        return left;
    }

    // Exclusive mode outlives our descriptor when another one keeps the terminal open (a pty's
    // other side): leave it before closing, or the next agent could not open the device.
    void Release() {
        if (m_exclusive) ::ioctl(m_fd.get(), TIOCNXCL);
        m_exclusive = false;
    }

    std::string m_device;
    FileDescriptor m_fd;                      // writes, the drain, the lock and the line settings
    std::unique_ptr<FileDescriptor> m_read;   // reads that wait
    bool m_exclusive = false;
    std::string m_record;                     // the record of this run's use, removed at an orderly close
    bool m_mayHoldLate = true;
};

}  // namespace

std::optional<pid_t> LockHolder(std::string_view procLocks, unsigned major, unsigned minor, unsigned long inode) {
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major, minor, inode);
    const std::string_view key(wanted);
    std::size_t pos = 0;
    while (pos < procLocks.size()) {
        std::size_t end = procLocks.find('\n', pos);
        if (end == std::string_view::npos) end = procLocks.size();
        const std::string_view line = procLocks.substr(pos, end - pos);
        pos = end + 1;
        // Waiters ("1: -> FLOCK ...") hold nothing.
        if (line.find("->") != std::string_view::npos) continue;
        // The pid is the field right before the device and inode field.
        std::size_t at = 0;
        for (std::size_t from = 0; (at = line.find(key, from)) != std::string_view::npos; from = at + 1) {
            const bool starts = at > 0 && line[at - 1] == ' ';
            const std::size_t after = at + key.size();
            const bool ends = after == line.size() || line[after] == ' ';
            if (starts && ends) break;
        }
        if (at == std::string_view::npos) continue;
        std::size_t pidEnd = at - 1;
        while (pidEnd > 0 && line[pidEnd - 1] == ' ') --pidEnd;
        std::size_t pidStart = pidEnd;
        while (pidStart > 0 && line[pidStart - 1] >= '0' && line[pidStart - 1] <= '9') --pidStart;
        // A whole field of digits: "-1" (an open-file lock) names no process.
        if (pidStart == pidEnd || pidEnd - pidStart > 9 || (pidStart > 0 && line[pidStart - 1] != ' ')) continue;
        const long pid = std::strtol(std::string(line.substr(pidStart, pidEnd - pidStart)).c_str(), nullptr, 10);
        if (pid > 0) return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

std::string UseRecordPath(dev_t device) {
    char name[96];
    std::snprintf(name, sizeof name, "/tmp/zeduduza-port-%x-%x.in-use", major(device), minor(device));
    return name;
}

std::shared_ptr<Transport> OpenSerial(const std::string& device, long baud) {
    return std::make_shared<SerialTransport>(device, baud);
}

}  // namespace conmgr
