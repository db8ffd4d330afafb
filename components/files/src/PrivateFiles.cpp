#include "files/PrivateFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace files {

namespace {

// A temporary file that is removed unless it was renamed into place.
class Temporary {
public:
    explicit Temporary(std::string pattern) : m_path(std::move(pattern)) {
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        if (m_fd < 0) m_path.clear();
    }
    ~Temporary() {
        Close();
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    // close is not retried on EINTR: the descriptor is gone either way on Linux.
    bool Close() {
        if (m_fd < 0) return true;
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0;
    }
    void Placed() { m_path.clear(); }

private:
    std::string m_path;
    int m_fd = -1;
};

[[noreturn]] void Fail(int error, const std::string& what) { throw std::system_error(error, std::generic_category(), what); }

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void WriteWhole(const std::string& path, std::string_view text, const std::function<void()>& beforeRename) {
    const std::string what = "cannot write " + path;
    std::string name = NameOf(path);
    if (name.empty()) Fail(EISDIR, what);
    // Room for the suffix within a file name's 255 bytes.
    if (name.size() > 200) name.resize(200);
    const std::string folder = FolderOf(path);
    Temporary temporary((folder == "/" ? "" : folder) + "/" + name + ".part-XXXXXX");
    if (temporary.fd() < 0) Fail(errno, what);
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0600) != 0600 &&
        ::fchmod(temporary.fd(), st.st_mode & 0600) != 0)
        Fail(errno, what);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(temporary.fd(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno, what);
        done += static_cast<std::size_t>(n);
    }
    if (!temporary.Close()) Fail(errno, what);
    if (beforeRename) beforeRename();
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) Fail(errno, what);
    temporary.Placed();
}

void MakeDirectories(const std::string& path) {
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) Fail(errno, "cannot make the folder " + part);
    }
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error(path + " is not a folder");
}

std::string UnfitDirectory(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return "";
    if (st.st_uid != ::geteuid()) return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return std::string(st.st_mode & S_IWOTH ? "other users" : "its group") + " may write to it (chmod go-w " + path +
               " closes it)";
    return "";
}

void RefuseLink(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw std::runtime_error(path + " is a symbolic link, and no file is written through one");
}

}  // namespace files
