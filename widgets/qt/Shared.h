// Qt 6 Widgets backend of the window-class layer.
// Stands on: QWidget (forms, with our own close handling), QGroupBox,
// QLineEdit, QPushButton, a list view of our own (RowList), QLabel, a
// QWidget painted by us for the gauge, QTimer, QMessageBox, QFileDialog
// (Qt's own, folders only, shown without an owner and waited for in a local
// event loop so no window is blocked) and QDesktopServices for addresses.
// The system colours (clBtnFace, clWindowText ...) are the desktop palette's,
// so light and dark themes alike read; a plain colour (the links' blue)
// gives way to the palette's link colour where it would not read.
// Lacks, next to Win32: the narrow tool-window caption (the window manager
// draws its own frame).
// Its files, one concern each: Control.cpp, Controls.cpp and Forms.cpp the
// layer's classes; Widgets.cpp the widgets behind them; RowList.cpp the
// list; Look.cpp colours and fonts; Accessibility.cpp what screen readers
// are told; Dialogs.cpp the boxes and the folder chooser.
// This header holds what those files share; for them only.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "widgets/Backend.h"
#include "widgets/Forms.h"

namespace widgets::backend {

inline QString Q(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string U16(const QString& text) { return text.toStdU16String(); }

// How often a control that a run changes after every file is drawn at
// once: ten times a second, as fast as anyone reads a changing number.
inline constexpr int kFrameMilliseconds = 100;

// When such a control was last drawn.
class FrameClock {
 public:
  void Drawn() { drawn_.start(); }
  // Drawn less than a frame ago: a change now waits for the next frame.
  bool WithinAFrame() const { return drawn_.isValid() && drawn_.elapsed() < kFrameMilliseconds; }

 private:
  QElapsedTimer drawn_;
};

inline QWidget* W(const TControl* control) { return static_cast<QWidget*>(control->Handle()); }

}  // namespace widgets::backend
