// The Qt backend's widgets, on QWidget, QLineEdit, QPushButton, QLabel and
// QGroupBox, drawn with QPainter where they draw themselves.
#include "widgets/qt/Widgets.h"

#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QUrl>
#include <utility>

#include "os/utf8.h"
#include "widgets/qt/Look.h"

namespace widgets::backend {
namespace {

// The key as the one UTF-16 character a key-press handler receives, or 0
// for keys that produce none, as Windows maps them: Return (with Shift or
// not) is 13, Ctrl+Return a line feed, and Alt+Return no character at all.
char16_t KeyChar(const QKeyEvent* event) {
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
std::optional<std::u16string> DroppedPath(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().front();
  if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost"))) {
    return std::nullopt;
  }
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (bytes.isEmpty() || bytes.contains('\0')) return std::nullopt;
  return os::DecodeFileName(bytes.toStdString());
}

}  // namespace

void FormWidget::dragEnterEvent(QDragEnterEvent* event) {
  dragged_ = DroppedPath(event->mimeData());
  Drag(event, false);
}

void FormWidget::closeEvent(QCloseEvent* event) {
  if (Application != nullptr && Application->HoldsCloseWhileBusy(form_)) {
    event->ignore();
    return;
  }
  event->accept();  // the frame's close box hides the window
  if (Application != nullptr && Application->MainForm() == form_) {
    Dispatch([] { Application->Terminate(); });
  }
}

EditWidget::EditWidget(TEdit* edit, QWidget* parent) : QLineEdit(parent), edit_(edit) {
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

void EditWidget::ShowText(const QString& text) {
  if (!hasFocus() && !Current().isEmpty() && painted_.WithinAFrame()) {
    waiting_ = text;
    if (!catch_up_.isActive()) catch_up_.start();
    return;
  }
  waiting_.reset();
  SetOwnText(text);
  repaint();
  DrawTheOthers();
}

void EditWidget::keyPressEvent(QKeyEvent* event) {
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

void EditWidget::DrawTheOthers() {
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

void LabelWidget::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Activate();
  }
}

void LabelWidget::FitColour() {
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

void GroupBoxWidget::paintEvent(QPaintEvent*) {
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

void GaugeWidget::paintEvent(QPaintEvent*) {
  drawn_.Drawn();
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

}  // namespace widgets::backend
