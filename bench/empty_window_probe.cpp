// An empty Qt window: what our start-up is set against in
// startup_vs_empty_window. Like our probe, it prints the steady clock's time
// in nanoseconds once the window is shown and the event loop runs.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(895, 536);
  window.show();
  QTimer::singleShot(0, [&] {
    window.repaint();
    std::printf("%lld\n", static_cast<long long>(
                              std::chrono::steady_clock::now().time_since_epoch().count()));
    QApplication::quit();
  });
  return QApplication::exec();
}
