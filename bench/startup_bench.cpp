// startup_vs_empty_window: R — our start until the main window is shown,
// over an empty Qt window's, both on the offscreen platform, each started
// as a fresh process several times in turns, the fastest counting.
#include <cstdio>
#include <cstdlib>

#include "bench/BenchSupport.h"

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::Timings t = bench::FastestOfTurns(
      15, [] { bench::SpawnAndWait(VELMORA_STARTUP_PROBE, {"velmora"}); },
      [] { bench::SpawnAndWait(VELMORA_EMPTY_WINDOW_PROBE, {"empty"}); });
  std::printf("start-up: Velmora %.1f ms, an empty Qt window %.1f ms\n", t.ours * 1e3,
              t.theirs * 1e3);
  std::printf("startup_vs_empty_window: %.3f\n", t.ours / t.theirs);
  return 0;
}
