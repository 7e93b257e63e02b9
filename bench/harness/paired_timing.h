// A and B timed in pairs, in turns which goes first, so that whatever
// drifts over a run (the machine's load, the caches, the loader's state)
// falls on both sides alike and their ratio holds.
#pragma once

#include <chrono>
#include <optional>

namespace gmem::bench {

struct PairSeconds {
    double a;
    double b;
};

// The seconds `work` (returning false when it failed) took; nothing when
// it failed.
template <class Work>
std::optional<double> Timed(Work&& work) {
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = work();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;
    if (!ok) return std::nullopt;
    return seconds.count();
}

// Pair number `pair` of a run: `a` and `b` (each giving its seconds, or
// nothing when it failed), `a` first in the even pairs; nothing when either
// failed.
template <class A, class B>
std::optional<PairSeconds> TimePair(int pair, A&& a, B&& b) {
    const bool a_first = pair % 2 == 0;
    const std::optional<double> first = a_first ? a() : b();
    const std::optional<double> second = a_first ? b() : a();
    if (!first || !second) return std::nullopt;
    return a_first ? PairSeconds{*first, *second} : PairSeconds{*second, *first};
}

}  // namespace gmem::bench
