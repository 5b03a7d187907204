// The moment both start-up probes report: when a top-level window has been
// painted for the first time, the event loop back from painting it. Until
// then nothing is on the screen; a window that is shown but not yet exposed
// is not started up.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace bench {

// Prints the steady clock's time in nanoseconds once the first window is
// painted, then ends the event loop.
class FirstPaint : public QObject {
 public:
  FirstPaint() { QApplication::instance()->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(target);
    if (!painted_ && event->type() == QEvent::Paint && widget != nullptr && widget->isWindow()) {
      painted_ = true;
      // Posted: it runs once this paint and its flush are over.
      QTimer::singleShot(0, [] {
        std::printf("%lld\n", static_cast<long long>(
                                  std::chrono::steady_clock::now().time_since_epoch().count()));
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return false;
  }

 private:
  bool painted_ = false;
};

}  // namespace bench
