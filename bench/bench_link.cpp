// Exchanges per second through CM_Send against the emulator on a pty, beside a raw write and
// read loop over the same pty with the same bytes. SamePty alternates batches of both on one
// pty in one run and reports their ratio (CM_Send time over raw time).

#include "RawPty.h"
#include "link/Exchange.h"
#include "support/Handset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

constexpr const wchar_t* kCommand = L"AT#PBOKR=1\r";

// This thread's processor time: what the caller spends, apart from waiting for the handset.
double ThreadCpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void CmSend(benchmark::State& state) {
    testing_support::HandsetFixture phone(testing_support::SampleHandset(false));
    phone.Connect();
    for (auto _ : state) {
        const zdz::Reply reply = zdz::Exchange(kCommand);
        benchmark::DoNotOptimize(reply.Text());
    }
    state.SetItemsProcessed(state.iterations());
}

void RawLoop(benchmark::State& state) {
    testing_support::HandsetFixture phone(testing_support::SampleHandset(false));
    RawPty raw(phone.server().SlavePath());
    for (auto _ : state) benchmark::DoNotOptimize(raw.Exchange("AT#PBOKR=1\r"));
    state.SetItemsProcessed(state.iterations());
}

void SamePty(benchmark::State& state) {
    testing_support::HandsetFixture phone(testing_support::SampleHandset(false));
    RawPty raw(phone.server().SlavePath());  // opened first: the link's exclusive mode keeps out later opens
    phone.Connect();
    constexpr int kBatch = 200;
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    double rawTotal = 0, oursTotal = 0;
    double rawCpu = 0, oursCpu = 0;
    const auto rawBatch = [&raw, &rawCpu] {
        const double c0 = ThreadCpuUs();
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(raw.Exchange("AT#PBOKR=1\r"));
        const double t = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        rawCpu += ThreadCpuUs() - c0;
        return t;
    };
    const auto oursBatch = [&oursCpu] {
        const double c0 = ThreadCpuUs();
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            const zdz::Reply reply = zdz::Exchange(kCommand);
            benchmark::DoNotOptimize(reply.Text());
        }
        const double t = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        oursCpu += ThreadCpuUs() - c0;
        return t;
    };
    bool rawFirst = true;
    for (auto _ : state) {
        // Each goes first every other time, so that neither gains from the order.
        double r = 0, o = 0;
        if (rawFirst) {
            r = rawBatch();
            o = oursBatch();
        } else {
            o = oursBatch();
            r = rawBatch();
        }
        rawFirst = !rawFirst;
        rawTotal += r;
        oursTotal += o;
        ratios.push_back(o / r);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["raw_us"] = rawTotal / n;
    state.counters["cm_send_us"] = oursTotal / n;
    state.counters["ratio"] = oursTotal / rawTotal;
    state.counters["raw_cpu_us"] = rawCpu / n;
    state.counters["cm_send_cpu_us"] = oursCpu / n;
    state.counters["ratio_median"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

}  // namespace

BENCHMARK(CmSend)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SamePty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK_MAIN();
