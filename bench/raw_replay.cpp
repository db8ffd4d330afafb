// The floor for a whole agent run: the commands an agent sent (from its trace), replayed over
// the same pty with plain write and read. Prints the wall time in milliseconds.
//   raw_replay DEVICE TRACE

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// "> AT#PBOKR=3\r" as the trace shows it: the escapes back to bytes.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
            out += text[++i] == 'r' ? '\r' : '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

bool Ends(const std::string& reply, const char* tail) {
    const std::string t(tail);
    return reply.size() >= t.size() && reply.compare(reply.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: raw_replay DEVICE TRACE\n", stderr);
        return 2;
    }
    std::vector<std::string> commands;
    std::ifstream trace(argv[2]);
    for (std::string line; std::getline(trace, line);)
        if (line.rfind("> ", 0) == 0) commands.push_back(Unescape(line.substr(2)));
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const auto start = std::chrono::steady_clock::now();
    std::string reply;
    char buf[4096];
    for (const std::string& command : commands) {
        (void)!::write(fd, command.data(), command.size());
        reply.clear();
        while (!Ends(reply, "OK\r\n") && !Ends(reply, "ERROR\r\n")) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            reply.append(buf, static_cast<std::size_t>(n));
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", ms);
    ::close(fd);
    return 0;
}
