// The windows on Qt's X11 platform, on a private X server of their own
// (Xvfb), for tests where the window system's own messages matter. Listing
// the tests (CTest asks at build time) needs no server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Starts Xvfb on a display it picks and returns its process, with DISPLAY
// set to that display; 0 when it could not be started.
pid_t StartXServer() {
  int ends[2];
  if (pipe(ends) != 0) return 0;
  const pid_t server = fork();
  if (server == 0) {
    close(ends[0]);
    const std::string fd = std::to_string(ends[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  std::string display;
  char c = 0;
  while (server > 0 && read(ends[0], &c, 1) == 1 && c != '\n') display += c;
  close(ends[0]);
  if (server <= 0 || display.empty()) return 0;
  setenv("DISPLAY", (":" + display).c_str(), 1);
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const pid_t server = StartXServer();
  if (server == 0) {
    std::fprintf(stderr, "x11 tests: Xvfb did not start\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return result;
}
