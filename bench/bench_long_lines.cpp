// A file whose one line is 1, 10 or 100 MB long, read as an import reads it: an iCalendar
// component with such a SUMMARY, a vCard with such a NOTE, each as one physical line. The
// goal is time in proportion to the length (MB/s the same at every size) and memory within a
// few times the file's size: peak_x is how far the resident memory of a process rises while
// it makes the text and reads it, over the text's size, measured in a fresh process (this
// program run again) so that no other size's peak or freed memory hides it.

#include "organiser/ICal.h"
#include "phonebook/VCard.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long kMegabyte = 1'000'000;

std::string Calendar(long bytes) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//long line//EN\r\nBEGIN:VEVENT\r\nUID:long@bench\r\n"
           "DTSTAMP:20070306T101500Z\r\nDTSTART:20070305T080000\r\nSUMMARY:" +
           std::string(static_cast<size_t>(bytes), 'x') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string Card(long bytes) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long Line\r\nNOTE:" + std::string(static_cast<size_t>(bytes), 'x') + "\r\nEND:VCARD\r\n";
}

size_t ReadCalendar(const std::string& text) {
    std::vector<std::string> problems;
    return zdz::ical::Read(text, problems).size();
}

size_t ReadCard(const std::string& text) {
    std::vector<std::string> problems;
    return zdz::vcard::Read(text, problems).size();
}

// Resident memory, in kB, of this process's own image: now (VmRSS) or at its highest
// (VmHWM; a fresh image starts it anew, where the usage counters keep the parent's).
long StatusKb(const char* field) {
    long kb = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, length) == 0) kb = std::atol(line + length);
        std::fclose(f);
    }
    return kb;
}

constexpr const char* kChild = "--peak-of";

// In the fresh process: make the text, read it, print how far the resident memory rose (kB).
int Child(const std::string& format, long megabytes) {
    const long start = StatusKb("VmRSS:");
    const std::string text = format == "ics" ? Calendar(megabytes * kMegabyte) : Card(megabytes * kMegabyte);
    if ((format == "ics" ? ReadCalendar(text) : ReadCard(text)) != 1) return 1;
    std::printf("%ld\n", StatusKb("VmHWM:") - start);
    return 0;
}

// That rise, from this program run again with kChild; -1 when it could not be had.
long PeakKb(const char* format, long megabytes) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string size = std::to_string(megabytes);
    char* argv[] = {const_cast<char*>("bench_long_lines"), const_cast<char*>(kChild), const_cast<char*>(format),
                    const_cast<char*>(size.c_str()), nullptr};
    pid_t child = -1;
    const bool started = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char answer[32] = {};
    const ssize_t n = started ? ::read(fds[0], answer, sizeof answer - 1) : -1;
    ::close(fds[0]);
    int status = 0;
    if (started) ::waitpid(child, &status, 0);
    return n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atol(answer) : -1;
}

void Run(benchmark::State& state, const char* format, std::string (*make)(long), size_t (*read)(const std::string&)) {
    const long bytes = state.range(0) * kMegabyte;
    size_t size = 0;
    {
        const std::string text = make(bytes);
        size = text.size();
        for (auto _ : state)
            if (read(text) != 1) state.SkipWithError("the long line was not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    const long peak = PeakKb(format, state.range(0));
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["peak_x"] = static_cast<double>(peak) * 1024.0 / static_cast<double>(size);
}

void ReadICalendarLine(benchmark::State& state) { Run(state, "ics", &Calendar, &ReadCalendar); }
void ReadVCardLine(benchmark::State& state) { Run(state, "vcf", &Card, &ReadCard); }

}  // namespace

BENCHMARK(ReadICalendarLine)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadVCardLine)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kChild) return Child(argv[2], std::atol(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
