// Times a path and its bare baseline alternately in the same benchmark run, so that both see the
// same machine state, and reports the median of each and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace nuv::bench {

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// `path` and `bare` are called once per iteration each; the order alternates between iterations.
// `prepare` runs, untimed, before each call of `path`.
template <typename Prepare, typename Path, typename Bare>
void sideBySide(benchmark::State& state, Prepare&& prepare, Path&& path, Bare&& bare) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> pathTimes, bareTimes;
    bool pathFirst = true;
    auto timed = [](auto& fn) {
        const auto start = Clock::now();
        fn();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        if (pathFirst) {
            pathTimes.push_back(timed(path));
            bareTimes.push_back(timed(bare));
        } else {
            bareTimes.push_back(timed(bare));
            pathTimes.push_back(timed(path));
        }
        pathFirst = !pathFirst;
    }
    const double p = median(pathTimes), b = median(bareTimes);
    state.counters["path_us"] = p;
    state.counters["bare_us"] = b;
    state.counters["ratio"] = b > 0 ? p / b : 0;
}

template <typename Path, typename Bare>
void sideBySide(benchmark::State& state, Path&& path, Bare&& bare) {
    sideBySide(
        state, [] {}, std::forward<Path>(path), std::forward<Bare>(bare));
}

}  // namespace nuv::bench
