// What converting music of another rate costs the feeder: one second of a
// stereo tone through the kit's resampler, in pieces as the decoder gives
// them, at the rates players' files come in; and the filter's setup, paid
// on the game thread by a play of such a track: the first of its rate makes
// the filter's table, later ones share it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kit/audio/resampler.h"

namespace {

constexpr long out_rate = 44100;

std::vector<float> one_second(long rate) {
    std::vector<float> v(static_cast<size_t>(rate) * 2);
    for (long i = 0; i < rate; ++i) {
        v[2 * static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / rate));
        v[2 * static_cast<size_t>(i) + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * i / rate));
    }
    return v;
}

void BM_ResampleOneSecond(benchmark::State& state) {
    const long rate = state.range(0);
    const std::vector<float> in = one_second(rate);
    kit::audio::Resampler r(rate, out_rate);
    std::vector<int16_t> out;
    out.reserve(2 * out_rate + 64);
    for (auto _ : state) {
        out.clear();
        for (long at = 0; at < rate; at += 1024) {
            const int n = static_cast<int>(std::min<long>(1024, rate - at));
            r.put(in.data() + 2 * at, n, out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["taps"] = r.taps();
}

void BM_ResamplerSetup(benchmark::State& state) {
    const long rate = state.range(0);
    for (auto _ : state) {
        kit::audio::Resampler r(rate, out_rate);
        benchmark::DoNotOptimize(&r);
    }
}

const std::vector<long> rates = {22050, 32000, 48000, 96000, 44056};

void rate_args(benchmark::internal::Benchmark* b) {
    for (long r : rates) b->Arg(r);
}

BENCHMARK(BM_ResampleOneSecond)->Apply(rate_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResamplerSetup)->Apply(rate_args)->Unit(benchmark::kMillisecond);

class Capture : public benchmark::ConsoleReporter {
public:
    Capture() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Before any benchmark has made the tables.
    std::map<long, double> first_ms;
    for (long r : rates) {
        const auto start = std::chrono::steady_clock::now();
        kit::audio::Resampler first(r, out_rate);
        benchmark::DoNotOptimize(&first);
        first_ms[r] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::Initialize(&argc, argv);
    Capture rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // A second of sound converted in so many ms is that tenth of a percent
    // of one core while the track plays.
    for (long r : rates) {
        const std::string arg = "/" + std::to_string(r);
        std::printf("resample_%ld_core_percent: %.2f\n", r, rep.ms["BM_ResampleOneSecond" + arg] / 10.0);
        std::printf("resampler_first_setup_%ld_ms: %.2f\n", r, first_ms[r]);
        std::printf("resampler_setup_%ld_ms: %.4f\n", r, rep.ms["BM_ResamplerSetup" + arg]);
    }
    return 0;
}
