// An empty Qt window: what our start-up is set against in
// startup_vs_empty_window. Like our probe, it prints the steady clock's time
// in nanoseconds once the window has been painted for the first time.
#include <QApplication>
#include <QWidget>

#include "bench/FirstPaint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const bench::FirstPaint report;
  QWidget window;
  window.resize(895, 536);
  window.show();
  return QApplication::exec();
}
