// An empty Qt window, shown and painted once: what our start-up is set
// against in startup_vs_empty_window.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(895, 536);
  window.show();
  QTimer::singleShot(0, [&] {
    window.repaint();
    QApplication::quit();
  });
  return QApplication::exec();
}
