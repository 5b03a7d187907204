// An empty Qt window with one word on it: what any window that shows text
// costs over an empty one (fontconfig's configuration, a face, the first
// glyphs), printed beside startup_vs_empty_window for reference. Like the
// other probes, it prints the steady clock's time in nanoseconds once the
// window has been painted for the first time.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "bench/FirstPaint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const bench::FirstPaint report;
  QWidget window;
  window.resize(895, 536);
  QLabel label("Path", &window);
  label.move(16, 4);
  window.show();
  return QApplication::exec();
}
