// Import of 60,000 and 200,000 JSON lines into an empty PC table of contacts. The table holds
// 65,535 indexes: past them every line is refused, and the goal is that each refusal costs no
// more than an accepted line (time per line the same at both sizes).

#include "Family.h"
#include "Tasks.h"

#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const agent::Family& Phonebook() {
    for (const agent::Family* f : agent::Families())
        if (std::strcmp(f->name, "phonebook") == 0) return *f;
    std::abort();
}

void ImportLines(benchmark::State& state) {
    const long lines = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::TempDir dir;
        ::setenv("ZEDUDUZA_DATA", (dir.path() + "/data").c_str(), 1);
        const std::string file = dir.path() + "/pc.jsonl";
        {
            std::ofstream out(file);
            for (long i = 0; i < lines; ++i) out << R"({"m_strName":"Contact )" << i << R"(","m_strNumber1":"030)" << i << "\"}\n";
        }
        // Its report of every refused line goes nowhere: the time is the import's.
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        state.ResumeTiming();
        benchmark::DoNotOptimize(agent::ImportLines(Phonebook(), file));
        state.PauseTiming();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(null);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

}  // namespace

BENCHMARK(ImportLines)->Arg(60'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
