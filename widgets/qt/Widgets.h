// The Qt backend's widgets behind the controls: a form that takes a
// dropped path and keeps its close for a run, a field that draws a changing
// figure ten times a second, the buttons, labels as links, and the group
// box and gauge drawn as the Windows ones are. For the backend only.
#pragma once

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <string>

#include "widgets/qt/Shared.h"

namespace widgets::backend {

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}

 protected:
  // The path is read as the drag comes in and kept for the drag: once the
  // button is let go, the data may no longer be had from the source.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override { Drag(event, false); }
  void dragLeaveEvent(QDragLeaveEvent*) override { dragged_.reset(); }
  void dropEvent(QDropEvent* event) override {
    Drag(event, true);
    dragged_.reset();
  }

  void closeEvent(QCloseEvent* event) override;

 private:
  void Drag(QDropEvent* event, bool drop) {
    if (dragged_ && form_->TakesDroppedPath(*dragged_, drop)) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }

  TForm* form_;
  std::optional<std::u16string> dragged_;  // what the drag over the window carries
};

class EditWidget : public QLineEdit {
 public:
  EditWidget(TEdit* edit, QWidget* parent);

  // The field's text, including text that waits to be shown.
  QString Current() const { return waiting_ ? *waiting_ : text(); }

  // Shows new text at once, even while a run holds the thread, but no more
  // often than ten times a second (as fast as anyone reads a changing
  // number): a run sets the totals after every file, hundreds of times a
  // second, and each drawing costs more than the file's own work in the
  // window. Text that comes sooner waits, untouched by the widget (setting
  // it would have the next repaint of any control draw it), until the next
  // text that may be drawn, or anything that shows or touches the field
  // (Refresh, which a run calls when a tool has run for a tenth of a
  // second), or the event loop once the run is over. A field's first text
  // after it was empty, and a field the user is typing in, take their text
  // at once: a figure the user waits in front of must be on screen. When a
  // field is drawn, the window's other fields draw what they held back
  // with it, so the figures on screen always belong together.
  void ShowText(const QString& text);

 protected:
  bool event(QEvent* event) override {
    CatchUp();  // whatever reaches the field sees its current text
    return QLineEdit::event(event);
  }

  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    painted_.Drawn();
  }

  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CatchUp() {
    if (waiting_) SetOwnText(*std::exchange(waiting_, std::nullopt));
  }

  void SetOwnText(const QString& text) {
    own_change_ = true;
    setText(text);
    own_change_ = false;
  }

  void DrawTheOthers();

  TEdit* edit_;
  FrameClock painted_;
  std::optional<QString> waiting_;
  QTimer catch_up_;
  bool own_change_ = false;
  QString kept_;  // the text as the user or the program last set it
};

class ButtonWidget : public QPushButton {
 public:
  // Pressed while a run held the thread: an assistive tool's press, whose
  // click comes a tenth of a second later (QAbstractButton::animateClick),
  // perhaps after the run, and is refused all the same.
  bool pressed_in_run = false;

 protected:
  // Enter clicks the focused button, as Space does.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

class LabelWidget : public QLabel {
 public:
  explicit LabelWidget(TLabel* label) : label_(label) {}
  bool auto_size = true;

  // Fits the label to its caption: at once where it is on screen, else
  // when it is first shown. Laying text out needs the font database; a
  // window made at start-up and shown later (About) asks for it then.
  void Fit() {
    if (!auto_size) return;
    if (isVisible()) {
      adjustSize();
    } else {
      fit_when_shown_ = true;
    }
  }

  // A plain colour of its own, kept readable on whatever palette comes.
  void SetTextColour(TColor color) {
    plain_colour_ = color;
    FitColour();
  }

  // A label that does something when clicked serves as a link.
  bool IsLink() const { return static_cast<bool>(label_->OnClick); }
  void Activate() {
    if (label_->OnClick) Dispatch([this] { label_->OnClick(label_); });
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) FitColour();
  }

  void showEvent(QShowEvent* event) override {
    if (std::exchange(fit_when_shown_, false) && auto_size) adjustSize();
    QLabel::showEvent(event);
  }

 private:
  // Setting the same colour again changes nothing and sends no event.
  void FitColour();

  TLabel* label_;
  std::optional<TColor> plain_colour_;
  bool fit_when_shown_ = false;
};

// A group box drawn as the Windows one is: an etched frame with the caption
// in its top line. Qt's own styles draw shaded panels whose repaint costs a
// millisecond for the large box, and every control repainted inside a
// group box repaints the box beneath it.
class GroupBoxWidget : public QGroupBox {
 protected:
  void paintEvent(QPaintEvent*) override;
};

// Fills every pixel it covers, so a repaint of it (whenever the percentage
// changes, also mid-run) need not repaint what lies beneath. Drawn in the
// palette's text colour on its window colour (clWindowText on clWindow):
// a black bar on white in a light theme, a light one on dark in a dark
// theme.
class GaugeWidget : public QWidget {
 public:
  explicit GaugeWidget(TGauge* gauge) : gauge_(gauge) { setAttribute(Qt::WA_OpaquePaintEvent); }
  const TGauge* gauge() const { return gauge_; }

  // Shows a new percentage: at once, but no more often than the fields'
  // figures, as a run moves it after every file; a percentage that comes
  // sooner is drawn when the event loop next runs.
  void ShowProgress() {
    if (drawn_.WithinAFrame()) {
      update();
    } else {
      repaint();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TGauge* gauge_;
  FrameClock drawn_;
};

}  // namespace widgets::backend
