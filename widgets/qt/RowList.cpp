#include "widgets/qt/RowList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <algorithm>
#include <array>

#include "widgets/Forms.h"

namespace widgets::qt {
namespace {

// Characters drawn as nothing, as a box that looks like any other, or as a
// space that looks like another: controls, formatting, surrogates without
// their pair, private and unassigned code points, unusual spaces.
bool LooksLikeNothingOrAnother(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    case QChar::Separator_Space:
      return c != u' ';
    default:
      return false;
  }
}

QString Hex(unsigned value, int digits) {
  return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

// A scroll bar that knows where it last drew its slider, so a repaint can
// be spared while the slider stays where it is.
class ScrollBar : public QScrollBar {
 public:
  ScrollBar() : QScrollBar(Qt::Vertical) {}
  QRect SliderRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  }
  void RepaintIfMoved() {
    if (!isVisible() || State() == painted_state_) return;
    if (SliderRect() != painted_slider_) repaint();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QScrollBar::paintEvent(event);
    painted_slider_ = SliderRect();
    painted_state_ = State();
  }

 private:
  // What the slider's place depends on, cheaper to compare than the place.
  std::array<int, 5> State() const { return {minimum(), maximum(), value(), pageStep(), height()}; }

  QRect painted_slider_;
  std::array<int, 5> painted_state_{};
};

void Notify(QWidget* widget, QAccessible::Event type, int child = -1) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(widget, type);
  if (child >= 0) event.setChild(child);
  QAccessible::updateAccessibility(&event);
}

// A row, for screen readers: its text, whether it is selected, where it is.
class RowAccessible : public QAccessibleInterface {
 public:
  RowAccessible(RowList* list, int row) : list_(list), row_(row) {}
  const RowList* list() const { return list_; }
  int row() const { return row_; }
  bool isValid() const override { return list_ != nullptr && row_ < list_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_->window()->windowHandle(); }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(list_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Name) return list_->shownText(row_);
    if (type == QAccessible::Description) return list_->note(row_);
    return QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QRect rect = list_->rowRect(row_);
    return rect.isEmpty() ? rect
                          : QRect(list_->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    state.selected = list_->selectedRow() == row_;
    state.focused = state.selected && list_->hasFocus();
    state.invisible = list_->rowRect(row_).isEmpty();
    return state;
  }

 private:
  QPointer<RowList> list_;
  int row_;
};

class ListAccessible : public QAccessibleWidget {
 public:
  explicit ListAccessible(RowList* list) : QAccessibleWidget(list, QAccessible::List) {}
  RowList* list() const { return static_cast<RowList*>(widget()); }
  QString text(QAccessible::Text type) const override {
    // Unnamed, the list takes the caption of the group box around it.
    if (type == QAccessible::Name && list()->accessibleName().isEmpty()) {
      for (QWidget* at = list()->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (auto* box = qobject_cast<QGroupBox*>(at); box && !box->title().isEmpty()) {
          return box->title();
        }
      }
    }
    return QAccessibleWidget::text(type);
  }
  int childCount() const override { return list()->count(); }
  QAccessibleInterface* child(int index) const override {
    return index >= 0 && index < list()->count() ? list()->accessibleRow(index) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* row = dynamic_cast<const RowAccessible*>(child);
    return row != nullptr && row->list() == list() && row->isValid() ? row->row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const int row = list()->rowAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return row >= 0 ? list()->accessibleRow(row) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return list()->hasFocus() && list()->selectedRow() >= 0
               ? list()->accessibleRow(list()->selectedRow())
               : nullptr;
  }
};

}  // namespace

ShownText Shown(std::u16string_view entry) {
  ShownText shown;
  // Blanks at the very end would be invisible.
  std::size_t visible_end = entry.size();
  while (visible_end > 0 && entry[visible_end - 1] == u' ') --visible_end;
  for (std::size_t i = 0; i < entry.size();) {
    const char16_t unit = entry[i];
    char32_t c = unit;
    std::size_t units = 1;
    if (QChar::isHighSurrogate(unit) && i + 1 < entry.size() &&
        QChar::isLowSurrogate(entry[i + 1])) {
      c = QChar::surrogateToUcs4(unit, entry[i + 1]);
      units = 2;
    }
    // Written out as code, which every font can draw (not every font has the
    // control pictures, such as U+240A for a line feed).
    QString written;
    if (c >= 0xDC80 && c <= 0xDCFF) {
      written = "\\x" + Hex(c & 0xFF, 2);  // a byte of a name that is not UTF-8
    } else if (i >= visible_end || LooksLikeNothingOrAnother(c)) {
      written = c > 0xFFFF ? "\\U" + Hex(c, 8) : "\\u" + Hex(c, 4);
    }
    if (written.isEmpty()) {
      shown.text += backend::Q(entry.substr(i, units));
    } else {
      const int start = static_cast<int>(shown.text.size());
      if (!shown.written_out.empty() &&
          shown.written_out.back().first + shown.written_out.back().second == start) {
        shown.written_out.back().second += static_cast<int>(written.size());
      } else {
        shown.written_out.emplace_back(start, static_cast<int>(written.size()));
      }
      shown.text += written;
    }
    i += units;
  }
  return shown;
}

QAccessibleInterface* RowList::AccessibleFor(QObject* object) {
  auto* list = dynamic_cast<RowList*>(object);
  return list != nullptr ? new ListAccessible(list) : nullptr;
}

QAccessibleInterface* RowList::accessibleRow(int row) {
  auto found = accessible_rows_.find(row);
  if (found == accessible_rows_.end()) {
    found = accessible_rows_.insert(
        row, QAccessible::registerAccessibleInterface(new RowAccessible(this, row)));
  }
  return QAccessible::accessibleInterface(found.value());
}

RowList::RowList(std::function<void()> on_double_click)
    : on_double_click_(std::move(on_double_click)) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBar(new ScrollBar);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills every pixel it is asked for: nothing beneath the rows
  // is drawn again when they are.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateScrollRange();
}

RowList::~RowList() { RowsChanged(0); }

void RowList::assign(const rtl::StringList& rows) {
  HideSelectedNote();
  rows_ = rows;
  notes_.clear();
  selected_ = -1;
  RowsChanged(0);
  verticalScrollBar()->setValue(0);
  UpdateScrollRange();
  Invalidate(viewport()->rect());
  Notify(this, QAccessible::ObjectReorder);
}

void RowList::append(std::u16string_view text) {
  rows_.push_back(text);
  UpdateScrollRange();
  Invalidate(rowRect(count() - 1));
  Notify(this, QAccessible::ObjectReorder);
}

void RowList::setNote(int row, std::u16string_view note) {
  if (row < 0 || row >= count()) return;
  const QString entry = QString::fromStdU16String(text(row));
  if (note.empty()) {
    notes_.remove(entry);
  } else {
    notes_.insert(entry, QString::fromStdU16String(std::u16string(note)));
  }
  Notify(this, QAccessible::DescriptionChanged, row);
}

QString RowList::note(int row) const {
  if (row < 0 || row >= count() || notes_.isEmpty()) return QString();
  return notes_.value(QString::fromStdU16String(text(row)));
}

bool RowList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString shown = note(rowAt(help->pos()));
    if (shown.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), shown, viewport(), rowRect(rowAt(help->pos())));
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void RowList::removeAt(int row) {
  HideSelectedNote();
  if (!notes_.isEmpty()) notes_.remove(QString::fromStdU16String(text(row)));
  // The rows from `row` to the old last one show something else now.
  const QRect changed =
      From(row) & QRect(0, 0, viewport()->width(), (count() - firstVisibleRow()) * row_height_);
  rows_.erase(static_cast<std::size_t>(row));
  if (selected_ == row) {
    selected_ = -1;
  } else if (selected_ > row) {
    --selected_;
  }
  // The rows after it move up one, and what was laid out for them is no
  // longer theirs; after the last row (the run's case) there are none.
  if (row == count()) {
    LastRowGone(row);
  } else {
    RowsChanged(row);
  }
  Invalidate(changed);
  UpdateScrollRange();
  Notify(this, QAccessible::ObjectReorder);
}

void RowList::setSelectedRow(int row) {
  if (row == selected_) {
    if (row >= 0) ScrollTo(row);
    return;
  }
  Invalidate(rowRect(selected_));
  selected_ = row;
  if (row >= 0) {
    ScrollTo(row);
    Invalidate(rowRect(row));
    Notify(this, QAccessible::Selection, row);
    if (hasFocus()) Notify(this, QAccessible::Focus, row);
  }
}

void RowList::refresh() {
  // The scroll bar comes and goes with the rows, by a layout that waits for
  // the event loop; a run holds the thread, so the layout is done here.
  QScrollBar* bar = verticalScrollBar();
  if (bar->isVisibleTo(this) != (bar->maximum() > bar->minimum())) {
    QEvent layout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &layout);
  }
  // A run refreshes the list after every file, hundreds of times a second,
  // and each drawing costs more than the file's own work: while one holds
  // the thread, the rows are drawn at once no more often than the fields'
  // figures, and what changed meanwhile when the event loop next runs,
  // which the run lets it do every few dozen milliseconds.
  const bool in_run = Application != nullptr && Application->IsBusy();
  if (!pending_.isEmpty() && !(in_run && drawn_.WithinAFrame())) {
    viewport()->repaint(pending_);
  }
  static_cast<ScrollBar*>(bar)->RepaintIfMoved();
}

void RowList::Invalidate(const QRect& area) {
  const QRect inside = area & viewport()->rect();
  if (inside.isEmpty()) return;
  pending_ += inside;
  viewport()->update(inside);
}

QRect RowList::From(int row) const {
  const int top = std::max(0, (row - firstVisibleRow()) * row_height_);
  return QRect(0, top, viewport()->width(), std::max(0, viewport()->height() - top));
}

void RowList::setRowHeight(int height) {
  row_height_ = std::max(1, height);
  UpdateScrollRange();
  Invalidate(viewport()->rect());
}

int RowList::firstVisibleRow() const { return verticalScrollBar()->value(); }

QRect RowList::rowRect(int row) const {
  const int y = (row - firstVisibleRow()) * row_height_;
  if (row < 0 || row >= count() || y + row_height_ <= 0 || y >= viewport()->height()) return {};
  return QRect(0, y, viewport()->width(), row_height_);
}

int RowList::rowAt(const QPoint& viewport_point) const {
  if (viewport_point.y() < 0) return -1;
  const int row = firstVisibleRow() + viewport_point.y() / row_height_;
  return row < count() ? row : -1;
}

int RowList::RowsPerPage() const { return std::max(1, viewport()->height() / row_height_); }

void RowList::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int page = RowsPerPage();
  const int fitted = std::max(0, count() - page);  // the last row at the bottom
  int value = bar->value();
  if (value > count() - 1) value = fitted;  // every row in view is gone
  // The range keeps the view where it is while rows below it go.
  const int maximum = std::max(fitted, value);
  if (bar->maximum() != maximum) bar->setRange(0, maximum);
  if (bar->pageStep() != page) bar->setPageStep(page);
  bar->setValue(value);
}

void RowList::ScrollTo(int row) {
  const int first = firstVisibleRow();
  const int page = RowsPerPage();
  if (row < first) {
    verticalScrollBar()->setValue(row);
  } else if (row >= first + page) {
    verticalScrollBar()->setValue(row - page + 1);
  }
}

QString RowList::shownText(int row) const { return Shown(text(row)).text; }

const std::vector<RowList::Piece>& RowList::LaidOut(int row) {
  auto found = laid_out_.find(row);
  if (found == laid_out_.end()) {
    const ShownText shown = Shown(text(row));
    std::vector<Piece> pieces;
    const QFontMetricsF metrics(font());
    qreal x = 0;
    int at = 0;
    const int end = static_cast<int>(shown.text.size());
    auto add = [&](int start, int length, bool written_out) {
      if (length == 0) return;
      Piece piece{shown.text.mid(start, length), x, 0, written_out};
      // Only a piece something stands beside or beneath needs its width:
      // measuring is a second shaping of the text, and most rows are one
      // piece drawn once.
      if (written_out || start + length < end) piece.width = metrics.horizontalAdvance(piece.text);
      x += piece.width;
      pieces.push_back(std::move(piece));
    };
    for (const auto& [start, length] : shown.written_out) {
      add(at, start - at, false);
      add(start, length, true);
      at = start + length;
    }
    add(at, end - at, false);
    found = laid_out_.insert(row, std::move(pieces));
  }
  return *found;
}

void RowList::LastRowGone(int row) {
  laid_out_.remove(row);
  if (auto found = accessible_rows_.find(row); found != accessible_rows_.end()) {
    QAccessible::deleteAccessibleInterface(found.value());
    accessible_rows_.erase(found);
  }
}

void RowList::RowsChanged(int first) {
  // Only the rows at and after `first` can have changed.
  for (auto it = laid_out_.begin(); it != laid_out_.end();) {
    it = it.key() >= first ? laid_out_.erase(it) : std::next(it);
  }
  for (auto it = accessible_rows_.begin(); it != accessible_rows_.end();) {
    if (it.key() >= first) {
      QAccessible::deleteAccessibleInterface(it.value());
      it = accessible_rows_.erase(it);
    } else {
      ++it;
    }
  }
}

void RowList::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  pending_ -= event->region();
  drawn_.Drawn();
  painter.fillRect(area, palette().color(QPalette::Base));
  const int first = firstVisibleRow();
  const int last = std::min(count() - 1, first + RowsPerPage());
  const int text_top = (row_height_ - fontMetrics().height()) / 2;
  const int ascent = fontMetrics().ascent();
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  for (int row = first; row <= last; ++row) {
    const QRect rect = rowRect(row);
    if (!rect.intersects(area)) continue;
    const bool selected = row == selected_;
    if (selected) painter.fillRect(rect, palette().color(group, QPalette::Highlight));
    const QColor text =
        palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // What is written out stands on a tint of the text's colour, and (but on
    // the highlight, where the link colour need not show) in the link colour.
    QColor tint = text;
    tint.setAlpha(48);
    const QColor written_out = selected ? text : palette().color(group, QPalette::Link);
    for (const Piece& piece : LaidOut(row)) {
      const qreal x = rect.left() + 2 + piece.x;
      if (piece.written_out) {
        painter.fillRect(QRectF(x, rect.top(), piece.width, rect.height()), tint);
      }
      painter.setPen(piece.written_out ? written_out : text);
      painter.drawText(QPointF(x, rect.top() + text_top + ascent), piece.text);
    }
    if (row == selected_ && hasFocus()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = rect;
      option.backgroundColor = palette().color(group, QPalette::Highlight);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
  }
  // Text laid out for rows long scrolled away is let go.
  if (laid_out_.size() > 4 * (RowsPerPage() + 1)) {
    for (auto it = laid_out_.begin(); it != laid_out_.end();) {
      it = it.key() < first || it.key() > last ? laid_out_.erase(it) : std::next(it);
    }
  }
}

void RowList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
  Invalidate(viewport()->rect());
}

void RowList::scrollContentsBy(int, int dy) {
  // What is on screen moves with the rows; only the rows that come into
  // view are drawn.
  const int pixels = dy * row_height_;
  const QRect all = viewport()->rect();
  if (std::abs(pixels) >= all.height()) return Invalidate(all);
  viewport()->scroll(0, pixels);
  pending_.translate(0, pixels);
  pending_ &= all;
  Invalidate(pixels > 0 ? QRect(0, 0, all.width(), pixels)
                        : QRect(0, all.height() + pixels, all.width(), -pixels));
}

// Only the left button selects and double-clicks, as in the Windows list
// box: a right or middle click there does nothing.
void RowList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int row = rowAt(event->position().toPoint());
  if (row < 0) return;
  // Ctrl and a click on the selected row frees the path field, which
  // follows the selected row.
  const bool release = (event->modifiers() & Qt::ControlModifier) && row == selected_;
  setSelectedRow(release ? -1 : row);
  if (release) HideSelectedNote();
}

// After the press: a tooltip goes when any button is let go.
void RowList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int row = rowAt(event->position().toPoint());
  if (row >= 0 && row == selected_) ShowSelectedNote(row);
}

// Where the tooltip would show if the pointer rested on the row: the
// keyboard's user, whose pointer is elsewhere, reads the reason too.
void RowList::ShowSelectedNote(int row) {
  const QString shown = note(row);
  if (shown.isEmpty()) {
    HideSelectedNote();
    return;
  }
  const QRect rect = rowRect(row);
  const QPoint beside(rect.left() + rect.height(), rect.center().y());
  QToolTip::showText(viewport()->mapToGlobal(beside), shown, viewport(), rect);
  note_shown_ = true;
}

void RowList::HideSelectedNote() {
  if (!note_shown_) return;
  note_shown_ = false;
  QToolTip::hideText();
}

void RowList::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int row = rowAt(event->position().toPoint());
  if (row >= 0) setSelectedRow(row);
  if (on_double_click_) on_double_click_();
}

void RowList::keyPressEvent(QKeyEvent* event) {
  if (count() == 0) return QAbstractScrollArea::keyPressEvent(event);
  const int page = RowsPerPage();
  const int at = selected_;
  int row;
  switch (event->key()) {
    case Qt::Key_Up:
      row = at < 0 ? 0 : at - 1;
      break;
    case Qt::Key_Down:
      row = at + 1;
      break;
    case Qt::Key_PageUp:
      row = at < 0 ? 0 : at - page + 1;
      break;
    case Qt::Key_PageDown:
      row = at < 0 ? page - 1 : at + page - 1;
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = count() - 1;
      break;
    case Qt::Key_Space:
      if (!(event->modifiers() & Qt::ControlModifier) || at < 0) {
        return QAbstractScrollArea::keyPressEvent(event);
      }
      setSelectedRow(-1);  // as Ctrl and a click on it
      HideSelectedNote();
      return;
    default:
      return QAbstractScrollArea::keyPressEvent(event);
  }
  row = std::clamp(row, 0, count() - 1);
  setSelectedRow(row);
  ShowSelectedNote(row);
}

void RowList::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  Invalidate(rowRect(selected_));  // the highlight shows the focus
}

void RowList::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  HideSelectedNote();
  Invalidate(rowRect(selected_));
}

void RowList::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    laid_out_.clear();
    Invalidate(viewport()->rect());
  }
}

}  // namespace widgets::qt
