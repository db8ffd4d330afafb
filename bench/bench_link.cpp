// Exchanges per second through CM_Send against the emulator on a pty, beside a raw write and
// read loop over the same pty with the same bytes. SamePty alternates batches of both on one
// pty in one run and reports their ratio (CM_Send time over raw time).

#include "RawPty.h"
#include "link/Exchange.h"
#include "support/Handset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr const wchar_t* kCommand = L"AT#PBOKR=1\r";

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
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(raw.Exchange("AT#PBOKR=1\r"));
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            const zdz::Reply reply = zdz::Exchange(kCommand);
            benchmark::DoNotOptimize(reply.Text());
        }
        const auto t2 = Clock::now();
        const double r = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double o = std::chrono::duration<double, std::micro>(t2 - t1).count();
        rawTotal += r;
        oursTotal += o;
        ratios.push_back(o / r);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["raw_us"] = rawTotal / n;
    state.counters["cm_send_us"] = oursTotal / n;
    state.counters["ratio"] = oursTotal / rawTotal;
    state.counters["ratio_median"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

}  // namespace

BENCHMARK(CmSend)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SamePty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK_MAIN();
