// startup_vs_empty_window: R — our start until the main window is first
// painted, over an empty Qt window's, both on the offscreen platform, each
// started as a fresh process several times in turns, the fastest counting.
// The time runs from the start of the process to the moment the probe
// reports the first paint done; how long the process takes to end does not
// count. startup_one_label_vs_empty_window, taken in the same turns, is
// what a window with a single word on it costs: the part of ours that any
// window showing text pays.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BenchSupport.h"

namespace {

// Seconds from starting `probe` to the moment it prints as shown.
double UntilShown(const char* probe, const std::string& report) {
  const auto start = std::chrono::steady_clock::now();
  bench::SpawnAndWait(probe, {probe}, report.c_str());
  long long shown = 0;
  std::ifstream(report) >> shown;
  const auto elapsed = std::chrono::steady_clock::duration(shown) - start.time_since_epoch();
  return std::chrono::duration<double>(elapsed).count();
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bench::ScratchDir scratch;
  const std::string report = (scratch.path() / "shown").string();
  std::ofstream{report};
  bench::Timings t;
  double one_label = 1e300;
  for (int turn = 0; turn < 15; ++turn) {
    t.ours = std::min(t.ours, UntilShown(VELMORA_STARTUP_PROBE, report));
    t.theirs = std::min(t.theirs, UntilShown(VELMORA_EMPTY_WINDOW_PROBE, report));
    one_label = std::min(one_label, UntilShown(VELMORA_ONE_LABEL_PROBE, report));
  }
  std::printf("start-up: Velmora %.1f ms, an empty Qt window %.1f ms, one with a label %.1f ms\n",
              t.ours * 1e3, t.theirs * 1e3, one_label * 1e3);
  std::printf("startup_vs_empty_window: %.3f\n", t.ours / t.theirs);
  std::printf("startup_one_label_vs_empty_window: %.3f\n", one_label / t.theirs);
  return 0;
}
