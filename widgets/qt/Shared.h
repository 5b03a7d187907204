// Qt 6 Widgets backend of the window-class layer.
// Stands on: QWidget (forms, with our own close handling), QGroupBox,
// QLineEdit, QPushButton, a list view of our own (RowList), QLabel, a QWidget painted by us for
// the gauge, QTimer, QMessageBox, QFileDialog (Qt's own, folders only, shown
// without an owner and waited for in a local event loop so no window is
// blocked) and QDesktopServices for addresses.
// The system colours (clBtnFace, clWindowText ...) are the desktop palette's,
// so light and dark themes alike read; a plain colour (the links' blue)
// gives way to the palette's link colour where it would not read.
// Lacks, next to Win32: the narrow tool-window caption (the window manager
// draws its own frame).
// This header holds what the backend's files share; for them only.
#pragma once

#include <unistd.h>

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "os/utf8.h"
#include "widgets/Backend.h"
#include "widgets/Forms.h"
#include "widgets/qt/RowList.h"

namespace widgets::backend {

inline QString Q(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string U16(const QString& text) { return text.toStdU16String(); }

// The system colours are the desktop's palette, as on Windows they are the
// system's: light and dark themes alike. A widget drawn in them follows the
// palette when it changes, so none is set on it.
inline bool IsSystemColour(TColor color) { return (color & 0xFF000000) != 0; }

inline QColor PlainColour(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// WCAG's contrast ratio, from 1 (none) to 21 (black on white).
inline double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How a label of a plain colour of its own (the links' blue) is drawn on
// `palette`: in that colour where it reads on the background (4.5 to 1,
// what text needs); otherwise, as blue does not on a dark theme, in the
// palette's link colour, brought towards white or black until it reads,
// and underlined: a link must look like a link, not like the text beside
// it.
struct TextLook {
  QColor colour;
  bool underline = false;
};

inline TextLook ReadableLook(TColor color, const QPalette& palette) {
  const QColor background = palette.color(QPalette::Window);
  constexpr double kReadable = 4.5;
  if (Contrast(PlainColour(color), background) >= kReadable) return {PlainColour(color), false};
  const QColor link = palette.color(QPalette::Link);
  const QColor toward =
      Contrast(QColor(Qt::white), background) >= Contrast(QColor(Qt::black), background)
          ? QColor(Qt::white)
          : QColor(Qt::black);
  QColor shown = link;
  for (int tenths = 1; tenths <= 10 && Contrast(shown, background) < kReadable; ++tenths) {
    const auto mix = [&](int a, int b) { return (a * (10 - tenths) + b * tenths) / 10; };
    shown = QColor(mix(link.red(), toward.red()), mix(link.green(), toward.green()),
                   mix(link.blue(), toward.blue()));
  }
  return {shown, true};
}

// The first of the faces asked for that is installed, else the nearest in
// turn (Tahoma is seldom there), looked up once per name. It is looked up
// in the list of installed families by its name alone: asking the font
// database whether it has a family has fontconfig run its substitution
// rules for the name, and a missing family has them run for its
// fallbacks again when text is first drawn.
inline QString InstalledFace(const QString& wanted) {
  static QHash<QString, QString> chosen;
  auto found = chosen.find(wanted);
  if (found == chosen.end()) {
    static const QStringList installed = QFontDatabase::families();
    QString face = "Sans Serif";
    for (const QString& candidate :
         {wanted, QString("Verdana"), QString("DejaVu Sans"), QString("Liberation Sans")}) {
      if (installed.contains(candidate, Qt::CaseInsensitive)) {
        face = candidate;
        break;
      }
    }
    found = chosen.insert(wanted, face);
  }
  return *found;
}

inline QFont ToQFont(const TFont& font) {
  QFont q(InstalledFace(Q(font.Name)));
  if (font.Height < 0) {
    q.setPixelSize(-font.Height);
  } else if (font.Height > 0) {
    q.setPixelSize(std::max(1, font.Height * 8 / 10));  // cell height, less internal leading
  }
  q.setBold(font.Bold);
  q.setUnderline(font.Underline);
  return q;
}

inline QWidget* W(const TControl* control) { return static_cast<QWidget*>(control->Handle()); }

// The key as the one UTF-16 character a key-press handler receives, or 0
// for keys that produce none, as Windows maps them: Return (with Shift or
// not) is 13, Ctrl+Return a line feed, and Alt+Return no character at all.
inline char16_t KeyChar(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event->modifiers() & Qt::AltModifier) return 0;
      return (event->modifiers() & Qt::ControlModifier) ? 10 : 13;
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 0;  // moves the focus instead
    default:
      return event->text().isEmpty() ? 0 : event->text().at(0).unicode();
  }
}

// The one local path a drag from a file manager carries, as the layer
// holds names (a name's bytes that are not UTF-8 kept); none for several
// paths, for a path on another host, or for anything else.
inline std::optional<std::u16string> DroppedPath(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().front();
  if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost"))) {
    return std::nullopt;
  }
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (bytes.isEmpty() || bytes.contains('\0')) return std::nullopt;
  return os::DecodeFileName(bytes.toStdString());
}

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}

 protected:
  // The path is read as the drag comes in and kept for the drag: once the
  // button is let go, the data may no longer be had from the source.
  void dragEnterEvent(QDragEnterEvent* event) override {
    dragged_ = DroppedPath(event->mimeData());
    Drag(event, false);
  }
  void dragMoveEvent(QDragMoveEvent* event) override { Drag(event, false); }
  void dragLeaveEvent(QDragLeaveEvent*) override { dragged_.reset(); }
  void dropEvent(QDropEvent* event) override {
    Drag(event, true);
    dragged_.reset();
  }

  void closeEvent(QCloseEvent* event) override {
    if (Application != nullptr && Application->HoldsCloseWhileBusy(form_)) {
      event->ignore();
      return;
    }
    event->accept();  // the frame's close box hides the window
    if (Application != nullptr && Application->MainForm() == form_) {
      Dispatch([] { Application->Terminate(); });
    }
  }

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

// How often a field that a run changes hundreds of times a second is drawn:
// ten times a second, as fast as anyone reads a changing number.
inline constexpr int kFrameMilliseconds = 100;

class EditWidget : public QLineEdit {
 public:
  EditWidget(TEdit* edit, QWidget* parent) : QLineEdit(parent), edit_(edit) {
    // A drop goes to the window, which takes one path and nothing else: the
    // field would take a file manager's drop as its address text.
    setAcceptDrops(false);
    catch_up_.setSingleShot(true);
    catch_up_.setInterval(0);  // the first moment the event loop runs again
    QObject::connect(&catch_up_, &QTimer::timeout, this, [this] { CatchUp(); });
    QObject::connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
      if (own_change_ || Application == nullptr || !Application->IsBusy()) {
        kept_ = now;
        return;
      }
      // While a run holds the thread only the program changes a field:
      // what an assistive tool sets goes (its text calls reach the field
      // through setText, past any validator).
      const QSignalBlocker quiet(this);
      setText(kept_);
    });
  }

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
  void ShowText(const QString& text) {
    if (!hasFocus() && !Current().isEmpty() && painted_.isValid() &&
        painted_.elapsed() < kFrameMilliseconds) {
      waiting_ = text;
      if (!catch_up_.isActive()) catch_up_.start();
      return;
    }
    waiting_.reset();
    SetOwnText(text);
    repaint();
    DrawTheOthers();
  }

 protected:
  bool event(QEvent* event) override {
    CatchUp();  // whatever reaches the field sees its current text
    return QLineEdit::event(event);
  }

  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    painted_.start();
  }

  void keyPressEvent(QKeyEvent* event) override {
    char16_t key = KeyChar(event);
    if (key != 0 && edit_->OnKeyPress) {
      QPointer<QLineEdit> alive(this);
      Dispatch([&] { edit_->OnKeyPress(edit_, key); });
      if (alive.isNull() || key == 0) return;  // the handler swallowed the key
      if (key != KeyChar(event)) {
        insert(QString(QChar(key)));
        return;
      }
    }
    QLineEdit::keyPressEvent(event);
  }

 private:
  void CatchUp() {
    if (waiting_) SetOwnText(*std::exchange(waiting_, std::nullopt));
  }

  void SetOwnText(const QString& text) {
    own_change_ = true;
    setText(text);
    own_change_ = false;
  }

  void DrawTheOthers() {
    // By dynamic_cast: without Q_OBJECT the class has no meta-object of its
    // own, so Qt's casts would take any QLineEdit for one (and Qt 6.8
    // refuses them).
    for (QLineEdit* field : window()->findChildren<QLineEdit*>()) {
      auto* other = dynamic_cast<EditWidget*>(field);
      if (other == nullptr || other == this || !other->waiting_) continue;
      other->CatchUp();
      other->repaint();
    }
  }

  TEdit* edit_;
  QElapsedTimer painted_;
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
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      Activate();
    }
  }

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
  void FitColour() {
    if (!plain_colour_) return;
    QPalette fitted = palette();
    const TextLook look = ReadableLook(*plain_colour_, fitted);
    fitted.setColor(QPalette::WindowText, look.colour);
    if (fitted != palette()) setPalette(fitted);
    if (font().underline() != look.underline) {
      QFont underlined = font();
      underlined.setUnderline(look.underline);
      setFont(underlined);
    }
  }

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
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title().isEmpty()) return;
    const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
  }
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

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor fore = palette().color(QPalette::Text);
    const QColor back = palette().color(QPalette::Base);
    const QRect outer = rect();
    painter.setPen(fore);
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const int percent = gauge_->PercentDone();
    const QRect bar(inner.left(), inner.top(), inner.width() * percent / 100, inner.height());
    const QRect rest(bar.right() + 1, inner.top(), inner.width() - bar.width(), inner.height());
    painter.fillRect(rest, back);
    painter.fillRect(bar, fore);
    // The text in the background colour where it lies on the bar, in the
    // bar's colour elsewhere.
    const QString text = QString::number(percent) + "%";
    painter.setFont(font());
    painter.setClipRect(rest);
    painter.setPen(fore);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(bar);
    painter.setPen(back);
    painter.drawText(inner, Qt::AlignCenter, text);
  }

 private:
  TGauge* gauge_;
};

// What screen readers are told, where Qt's own account of a widget falls
// short: the gauge is a progress bar with a value, a link label a link.
inline QString GroupCaption(const QWidget* widget) {
  for (const QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
    if (auto* box = qobject_cast<const QGroupBox*>(at); box && !box->title().isEmpty()) {
      return box->title();
    }
  }
  return {};
}

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  GaugeAccessible(QWidget* widget, const TGauge* gauge)
      : QAccessibleWidget(widget, QAccessible::ProgressBar), gauge_(gauge) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Name) return GroupCaption(widget());
    if (type == QAccessible::Value) return QString::number(gauge_->PercentDone()) + "%";
    return QAccessibleWidget::text(type);
  }
  QVariant currentValue() const override { return gauge_->Progress(); }
  void setCurrentValue(const QVariant&) override {}  // the program alone moves it
  QVariant maximumValue() const override { return gauge_->MaxValue(); }
  QVariant minimumValue() const override { return gauge_->MinValue(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  const TGauge* gauge_;
};

// A label is plain text unless clicking it does something: then it is a
// link. Asked each time, as the click handler comes after the label.
class LabelAccessible : public QAccessibleWidget {
 public:
  explicit LabelAccessible(LabelWidget* label)
      : QAccessibleWidget(label, QAccessible::StaticText) {}
  QAccessible::Role role() const override {
    return label()->IsLink() ? QAccessible::Link : QAccessible::StaticText;
  }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Name) return label()->text();
    return QAccessibleWidget::text(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = label()->IsLink();
    return state;
  }
  QStringList actionNames() const override {
    return label()->IsLink() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) label()->Activate();
  }

 private:
  LabelWidget* label() const { return static_cast<LabelWidget*>(widget()); }
};

inline void CollectTabChain(const TWinControl* container, std::vector<QWidget*>& chain) {
  for (TWinControl* child : container->TabOrdered()) {
    if (child->TabStop) chain.push_back(W(child));
    CollectTabChain(child, chain);
  }
}

}  // namespace widgets::backend
