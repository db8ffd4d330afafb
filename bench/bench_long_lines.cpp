// A file whose one line is 1, 10 or 100 MB long, read as an import reads it: an iCalendar
// component with such a SUMMARY, a vCard with such a NOTE, each as one physical line. The
// goal is time in proportion to the length (MB/s the same at every size) and memory within a
// few times the file's size: peak_x is the highest resident memory of a process that holds
// the text and reads it, over the text's size, measured in a child process of its own so
// that no other size's peak hides it.

#include "organiser/ICal.h"
#include "phonebook/VCard.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// Resident memory now, in kB.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// How far the resident memory of a child that makes the text and reads it rises above where
// it started, in kB: the text itself and all the reading takes.
long PeakKb(std::string (*make)(long), size_t (*read)(const std::string&), long bytes) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::malloc_trim(0);  // what earlier sizes freed is not resident memory this one can use unseen
        const long start = ResidentKb();
        const std::string text = make(bytes);
        long peak = read(text) == 1 ? 0 : -1;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        if (peak == 0) peak = usage.ru_maxrss - start;
        const ssize_t written = ::write(fds[1], &peak, sizeof peak);
        ::_exit(written == sizeof peak ? 0 : 1);
    }
    ::close(fds[1]);
    long peak = -1;
    if (child < 0 || ::read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return peak;
}

void Run(benchmark::State& state, std::string (*make)(long), size_t (*read)(const std::string&)) {
    const long bytes = state.range(0) * kMegabyte;
    size_t size = 0;
    {
        const std::string text = make(bytes);
        size = text.size();
        for (auto _ : state)
            if (read(text) != 1) state.SkipWithError("the long line was not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    const long peak = PeakKb(make, read, bytes);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["peak_x"] = static_cast<double>(peak) * 1024.0 / static_cast<double>(size);
}

void ReadICalendarLine(benchmark::State& state) { Run(state, &Calendar, &ReadCalendar); }
void ReadVCardLine(benchmark::State& state) { Run(state, &Card, &ReadCard); }

}  // namespace

BENCHMARK(ReadICalendarLine)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadVCardLine)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
