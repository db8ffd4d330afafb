// zeduduza-emulator: a simulated Tarlo handset on a pty.

#include "Server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>

#ifndef ZDZ_VERSION
// Used when the build defines no version.
#define ZDZ_VERSION "0.0.0"
#endif

namespace {

// A raw string, so the \r, \n and \xHH in the help text are printed as written.
const char* const kUsage = R"(usage: zeduduza-emulator [options]
Serves a simulated handset on a pty and prints the pty's path.

  --fixture FILE         the handset (identity, phonebook, ...) from a JSON fixture
  --link PATH            also make PATH a symlink to the pty
  --save                 write the handset's contents back to the fixture on exit (SIGTERM, SIGINT)
  --pmode OK|MENU|LOCK|ERROR   the answer to the mode switch (overrides the fixture)
  --empty-answer ok|fields|error   how a read of an empty phonebook location or message
                         position is answered: OK alone (the default), the reply line with its
                         fields empty, or ERROR (overrides the fixture's "emptyAnswer")
Faults, for every command of every family; N counts commands from 1, and [PREFIX:]N the
commands that start with PREFIX (N alone: every command):
  --delay MS             wait before every reply
  --chunk N              send replies in chunks of N bytes
  --hangup-after N       hang up when N commands have come in
  --hangup-at [PREFIX:]N hang up instead of answering that command
  --hangup-mid-reply N   hang up halfway through the reply to the N-th command
  --garbage TEXT         send TEXT ahead of every reply (\r, \n and \xHH escapes allowed)
  --garbage-at [PREFIX:]N   ... ahead of that command's reply only
  --fail PREFIX          refuse commands that start with PREFIX with ERROR
  --fail-nth [PREFIX:]N  refuse only that command
  --cme N                refuse with "+CME ERROR: N" instead of ERROR
  --silent PREFIX        never answer commands that start with PREFIX
  --silent-nth [PREFIX:]N   never answer that command
  --late-replies         a reply due while no agent has the line open is sent when the next
                         one opens it, ahead of any answer to that one
  --version              the version
  --help                 this text
Options take their value as --name VALUE or --name=VALUE.
)";

// A usage error: one line, and where to look.
[[noreturn]] void Usage(const std::string& what) {
    std::fprintf(stderr, "zeduduza-emulator: %s (try --help)\n", what.c_str());
    // Status 2 marks a usage error, 1 a failure while running. Every call comes before the server
    // exists, so exiting here leaves no link behind.
    std::exit(2);
}

// Turns \r, \n and \xHH into the bytes they stand for. Anything else stays as typed, backslash
// included: "\x41" becomes "A", while "\x4" remains three characters.
std::string Unescape(const std::string& text) {
    std::string out;
    // Both digits are checked first because strtol would also take a sign or a blank.
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) && hex(text[i + 3])) {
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

// Accepts 0 to 1000000, so the result fits an int. "12ms" is refused for what follows the digits,
// and a number too large for long is capped by strtol and refused by the upper limit.
int Number(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < 0 || value > 1000000) Usage(option + " needs a number, not '" + text + "'");
    return static_cast<int>(value);
}

// "5" gives an empty prefix, which matches every command.
emulator::Nth Counted(const std::string& option, const std::string& text) {
    emulator::Nth nth;
    if (!emulator::Nth::Parse(text, nth)) Usage(option + " needs [PREFIX:]N with N from 1, not '" + text + "'");
    return nth;
}

}  // namespace

// Reads the options, checks them together, then loads the handset, serves it until a signal comes,
// and saves it if asked.
int main(int argc, char** argv) {
    // The signals that stop the emulator are taken only by sigwait below, never by the server's
    // thread; blocked from the start, one that comes during start-up waits and still saves.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // A new thread inherits the signal mask, so this has to precede server.Start; sigwait also
    // needs its signals blocked.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    // An empty string stands for an option not given, so "--pmode=" leaves the fixture's answer in
    // force.
    std::string fixture, link, pmode, emptyAnswer;
    bool save = false;
    emulator::Faults faults;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string inlineValue;
        bool hasInline = false;
        // Splits at the first "=", so the value may hold more of them: "--hangup-at=AT#PBOKR=:3"
        // gives "--hangup-at" and "AT#PBOKR=:3".
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
            hasInline = true;
        }
        // Without an inline value it takes the next argument and moves i past it, even one that
        // starts with "--". It must therefore run just once per option.
        const auto value = [&]() -> std::string {
            if (hasInline) return inlineValue;
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        const auto flag = [&] {
            if (hasInline) Usage(arg + " takes no value");
        };
        // Help and version end the run at once, so later arguments are not looked at; an error in
        // an earlier one is still reported first.
        if (arg == "--help" || arg == "-h") { flag(); std::fputs(kUsage, stdout); return 0; }
        else if (arg == "--version") { flag(); std::printf("zeduduza-emulator %s\n", ZDZ_VERSION); return 0; }
        else if (arg == "--save") { flag(); save = true; }
        else if (arg == "--fixture") fixture = value();
        else if (arg == "--link") link = value();
        else if (arg == "--pmode") pmode = value();
        else if (arg == "--empty-answer") emptyAnswer = value();
        else if (arg == "--delay") faults.delayMs = Number(arg, value());
        else if (arg == "--chunk") faults.chunkBytes = static_cast<std::size_t>(Number(arg, value()));
        else if (arg == "--hangup-after") faults.hangUpAfter = Number(arg, value());
        else if (arg == "--hangup-at") faults.hangUpAt = Counted(arg, value());
        else if (arg == "--hangup-mid-reply") faults.hangUpMidReply = Number(arg, value());
        else if (arg == "--garbage") faults.garbage = Unescape(value());
        else if (arg == "--garbage-at") faults.garbageAt = Counted(arg, value());
        else if (arg == "--fail") faults.failPrefix = value();
        else if (arg == "--fail-nth") faults.failAt = Counted(arg, value());
        else if (arg == "--cme") faults.failCme = Number(arg, value());
        else if (arg == "--silent") faults.silentPrefix = value();
        else if (arg == "--silent-nth") faults.silentAt = Counted(arg, value());
        else if (arg == "--late-replies") { flag(); faults.lateReplies = true; }
        else Usage((arg.starts_with("-") ? "unknown option " : "unexpected argument ") + arg);
    }
    // Checked after the loop, so that the options may come in whatever order.
    if (!pmode.empty() && !emulator::IsPmodeAnswer(pmode)) Usage("--pmode must be OK, MENU, LOCK or ERROR, not '" + pmode + "'");
    emulator::EmptyAnswer dialect{};
    if (!emptyAnswer.empty() && !emulator::ParseEmptyAnswer(emptyAnswer, dialect))
        Usage("--empty-answer must be ok, fields or error, not '" + emptyAnswer + "'");
    if (save && fixture.empty()) Usage("--save needs --fixture");
    // n stays 0 unless --garbage-at was given, as Counted accepts nothing below 1.
    if (faults.garbageAt.n > 0 && faults.garbage.empty()) Usage("--garbage-at needs --garbage TEXT");
    try {
        emulator::Handset handset = fixture.empty() ? emulator::Handset{} : emulator::Handset::Load(fixture);
        // What the command line overrides is this run's, not the handset's: --save keeps the fixture's.
        const emulator::Handset given = handset;
        if (!pmode.empty()) handset.pmode = pmode;
        if (!emptyAnswer.empty()) handset.emptyAnswer = dialect;
        // The server works on its own copy; what the agent changes is found in its Snapshot, not
        // in this handset.
        emulator::Server server(handset, faults);
        server.Start(link);
        std::printf("%s\n", server.SlavePath().c_str());
        // Into a pipe stdout is buffered, and the process now sleeps in sigwait: unflushed, the
        // path would not reach a waiting reader.
        std::fflush(stdout);
        int signal = 0;
        // Returns at once if a signal arrived during start-up and is still pending.
        sigwait(&stop, &signal);
        // Joins the server's thread before the snapshot, so no command can change the handset
        // after it is taken.
        server.Stop();
        if (save) {
            emulator::Handset saved = server.Snapshot();
            // Puts back the two settings the command line may have overridden; the rest is saved
            // as the run left it.
            saved.pmode = given.pmode;
            saved.emptyAnswer = given.emptyAnswer;
            saved.Save(fixture);
        }
    } catch (const std::exception& e) {
        // By now the server has been destroyed, so its thread has ended and its own link is gone.
        std::fprintf(stderr, "zeduduza-emulator: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fputs("zeduduza-emulator: an unexpected error (not a standard exception)\n", stderr);
        return 1;
    }
    return 0;
}
