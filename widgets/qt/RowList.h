// The list box of the Qt backend: a view of its own over one string list,
// so its cost follows the rows on screen, not the rows in the list. It keeps
// no object per row; removing the last row, selecting one and repainting
// each cost the same at 300,000 rows as at 30. A repaint draws only the rows
// that changed. A visible row's pieces (what is written out, and where) are
// worked out once and kept; the text itself is drawn straight, since a run
// draws each row it shows once, and laying it out to keep costs more.
// Rows are a fixed height, single selection, no horizontal scrolling (as the
// Windows list box). Rows removed below the view leave it where it is, as
// the Windows list box does, rather than moving every row on screen; once
// every row in view is gone it shows the last page.
//
// A row shows its entry so that different entries never look alike: what
// would be drawn as nothing or as another character (control characters,
// bytes of a name that are not UTF-8, invisible and unusual spaces, a
// trailing blank) is written out as code, "\u000A" for a line feed and
// "\xE9" for such a byte, on a tint and in a colour of its own. Screen
// readers are told the same. Only the drawing changes: the entry itself
// stays exact.
#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QHash>
#include <QString>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/StringList.h"
#include "widgets/qt/Shared.h"

namespace widgets::qt {

// What a row shows of an entry, and which parts of it (start, length) are
// written out rather than shown as they are.
struct ShownText {
  QString text;
  std::vector<std::pair<int, int>> written_out;
};
ShownText Shown(std::u16string_view entry);

class RowList : public QAbstractScrollArea {
 public:
  explicit RowList(std::function<void()> on_double_click);
  ~RowList() override;

  int count() const { return static_cast<int>(rows_.size()); }
  std::u16string text(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // The row's text as it is drawn and read out.
  QString shownText(int row) const;
  const rtl::StringList& rows() const { return rows_; }
  void assign(const rtl::StringList& rows);
  void append(std::u16string_view text);
  void removeAt(int row);

  // A note on a row's entry (why it was left as it was), shown as the
  // row's tooltip, beside the row when the user selects it (by a click or
  // a key), and told screen readers as its description; empty for none.
  // Kept with the entry, so rows removed before it leave it on its row.
  void setNote(int row, std::u16string_view note);
  QString note(int row) const;

  int selectedRow() const { return selected_; }
  // Selects `row` (-1: none) and scrolls it into view, as the Windows
  // list box does.
  void setSelectedRow(int row);

  // Draws the rows on screen at once, and the scroll bar when its slider
  // has moved or changed length: what Refresh does after every file of a
  // run.
  void refresh();

  int rowHeight() const { return row_height_; }
  void setRowHeight(int height);
  int firstVisibleRow() const;
  // The row's rectangle in the viewport; empty when it is scrolled away.
  QRect rowRect(int row) const;
  int rowAt(const QPoint& viewport_point) const;

  // What screen readers are told of `object` when it is a RowList: a list
  // named after its group box, with a child for each row. Null otherwise.
  static QAccessibleInterface* AccessibleFor(QObject* object);
  // The accessible interface of a row, made when first asked for.
  QAccessibleInterface* accessibleRow(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  int RowsPerPage() const;
  // Marks part of the viewport for painting: refresh() paints exactly what
  // is marked, the event loop does otherwise.
  void Invalidate(const QRect& area);
  // The viewport from the top of `row`'s place down.
  QRect From(int row) const;
  void UpdateScrollRange();
  void ScrollTo(int row);
  // A row's text in pieces, each drawn in its own colour.
  struct Piece {
    QString text;
    qreal x = 0;
    qreal width = 0;
    bool written_out = false;
  };
  const std::vector<Piece>& LaidOut(int row);
  // Rows from `first` on have changed or gone.
  void RowsChanged(int first);
  // The last row, `row`, has gone: the same, without a look at the others.
  void LastRowGone(int row);
  // The user has selected `row`: its note beside it, or none.
  void ShowSelectedNote(int row);
  void HideSelectedNote();

  std::function<void()> on_double_click_;
  rtl::StringList rows_;
  int selected_ = -1;
  int row_height_ = 13;
  QHash<int, std::vector<Piece>> laid_out_;  // the visible rows' pieces, by row
  QRegion pending_;                          // changed since it was last painted
  backend::FrameClock drawn_;                // when the rows were last painted
  QHash<int, unsigned> accessible_rows_;
  QHash<QString, QString> notes_;  // by entry: for the few rows left
  bool note_shown_ = false;        // a selected row's note is on screen
};

}  // namespace widgets::qt
