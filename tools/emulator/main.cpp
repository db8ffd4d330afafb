// zeduduza-emulator: a simulated Tarlo handset on a pty.

#include "Server.h"

#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

const char* const kUsage = R"(usage: zeduduza-emulator [options]
Serves a simulated handset on a pty and prints the pty's path.

  --fixture FILE         the handset (model, serial number, phonebook) from a JSON fixture
  --link PATH            also make PATH a symlink to the pty
  --save                 write the handset's contents back to the fixture on exit
  --pmode OK|MENU|LOCK|ERROR   the answer to the mode switch (overrides the fixture)
  --delay MS             wait before every reply
  --chunk N              send replies in chunks of N bytes
  --hangup-after N       hang up when N commands have come in
  --hangup-mid-reply N   hang up halfway through the reply to the N-th command
  --garbage TEXT         send TEXT ahead of every reply (\xHH escapes allowed)
  --fail PREFIX          refuse commands that start with PREFIX with ERROR
  --cme N                refuse them with "+CME ERROR: N" instead
  --silent PREFIX        never answer commands that start with PREFIX
  --help                 this text
)";

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
            out += text[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int Number(const char* option, const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end || value < 0 || value > 1000000) {
        std::fprintf(stderr, "zeduduza-emulator: %s needs a number, not '%s'\n", option, text);
        std::exit(2);
    }
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    std::string fixture, link, pmode;
    bool save = false;
    emulator::Faults faults;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zeduduza-emulator: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") { std::fputs(kUsage, stdout); return 0; }
        else if (arg == "--fixture") fixture = value();
        else if (arg == "--link") link = value();
        else if (arg == "--save") save = true;
        else if (arg == "--pmode") pmode = value();
        else if (arg == "--delay") faults.delayMs = Number("--delay", value());
        else if (arg == "--chunk") faults.chunkBytes = static_cast<std::size_t>(Number("--chunk", value()));
        else if (arg == "--hangup-after") faults.hangUpAfter = Number("--hangup-after", value());
        else if (arg == "--hangup-mid-reply") faults.hangUpMidReply = Number("--hangup-mid-reply", value());
        else if (arg == "--garbage") faults.garbage = Unescape(value());
        else if (arg == "--fail") faults.failPrefix = value();
        else if (arg == "--cme") faults.failCme = Number("--cme", value());
        else if (arg == "--silent") faults.silentPrefix = value();
        else {
            std::fprintf(stderr, "zeduduza-emulator: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (save && fixture.empty()) {
        std::fputs("zeduduza-emulator: --save needs --fixture\n", stderr);
        return 2;
    }
    try {
        emulator::Handset handset = fixture.empty() ? emulator::Handset{} : emulator::Handset::Load(fixture);
        if (!pmode.empty()) handset.pmode = pmode;
        // The server's thread must not take the signals: block them before it starts, wait here.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        emulator::Server server(handset, faults);
        server.Start(link);
        std::printf("%s\n", server.SlavePath().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
        server.Stop();
        if (save) server.Snapshot().Save(fixture);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeduduza-emulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
