// The cheapest tool there is: it leaves the file alone and sums up as
// exiftool does, so the run counts the file cleaned. What remains of a
// run's time is the run's own cost and the process start.
#include <cstdio>

int main() {
  std::fputs("    1 image files updated\n", stdout);
  return 0;
}
