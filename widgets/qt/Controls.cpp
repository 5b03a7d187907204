// The Qt backend of the window-class layer: the controls.
#include "widgets/qt/RowList.h"
#include "widgets/qt/Widgets.h"

namespace widgets {

using namespace backend;

TGroupBox::TGroupBox(TComponent* Owner) : TWinControl(Owner) {
  auto* box = new GroupBoxWidget;
  box->setFocusPolicy(Qt::NoFocus);
  // The widget belongs to this object from here on: the TControl destructor deletes what handle_
  // holds.
  handle_ = box;
  TabStop = false;
}

TEdit::TEdit(TComponent* Owner) : TWinControl(Owner) {
  // Made inside its window from the start: a line edit measures its text as
  // it is made, in its font, which would otherwise be the application's,
  // a font the window then never shows.
  auto* owner = dynamic_cast<TControl*>(Owner);
  // An owner that is not a control gives no parent widget. This sets only Qt's parent; SetParent
  // must still be called to enter the field among the parent's children.
  handle_ = new EditWidget(this, owner != nullptr ? W(owner) : nullptr);
}

std::u16string TEdit::Text() const { return U16(static_cast<EditWidget*>(handle_)->Current()); }

void TEdit::SetText(std::u16string_view text) {
  auto* edit = static_cast<EditWidget*>(handle_);
  const QString value = Q(text);
  if (edit->Current() == value) return;
  edit->ShowText(value);
}

TButton::TButton(TComponent* Owner) : TWinControl(Owner) {
  auto* button = new ButtonWidget;
  handle_ = button;
  // A button pressed during a run may be released after it, when Dispatch would no longer refuse
  // the click. The press therefore notes whether a run was on.
  QObject::connect(button, &QPushButton::pressed, [button] {
    button->pressed_in_run = Application != nullptr && Application->IsBusy();
  });
  QObject::connect(button, &QPushButton::clicked, [this, button] {
    // Reading the mark also clears it, so only the click that belongs to that press is dropped.
    if (std::exchange(button->pressed_in_run, false)) return;
    if (OnClick) Dispatch([this] { OnClick(this); });
  });
}

// Goes through Qt's own click, which sends pressed and clicked, so both handlers above apply.
void TButton::Click() { static_cast<QPushButton*>(handle_)->click(); }

TListBox::TListBox(TComponent* Owner) : TWinControl(Owner) {
  // OnDblClick is looked up at each double click, so it may be set after the list is made.
  handle_ = new qt::RowList([this] {
    if (OnDblClick) Dispatch([this] { OnDblClick(this); });
  });
}

namespace {
qt::RowList* L(const TListBox& list) { return static_cast<qt::RowList*>(list.Handle()); }

void CheckIndex(const TListBox& list, int index) {
  // With three entries 0 to 2 pass; -1 and 3 throw, and in an empty list every index does.
  if (index < 0 || index >= L(list)->count()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

}  // namespace

bool TListBox::Selected(int index) const {
  CheckIndex(*this, index);
  return L(*this)->selectedRow() == index;
}

void TListBox::SetSelected(int index, bool selected) {
  CheckIndex(*this, index);
  if (selected) {
    // A row of -1 means no selection. Deselecting an entry that is not the selected one leaves the
    // selection alone.
    L(*this)->setSelectedRow(index);
  } else if (L(*this)->selectedRow() == index) {
    L(*this)->setSelectedRow(-1);
  }
}

int TListBox::ItemIndex() const { return L(*this)->selectedRow(); }

void TListBox::SetItemIndex(int index) {
  // Any negative index clears the selection, and must be caught before SetSelected, which would
  // throw; an index past the end still throws there.
  if (index < 0) {
    L(*this)->setSelectedRow(-1);
    return;
  }
  SetSelected(index, true);
}

void TListBox::DeleteSelected() {
  const int index = ItemIndex();
  if (index >= 0) L(*this)->removeAt(index);  // leaves no entry selected
}

void TListBox::SetItemHeight(int height) { L(*this)->setRowHeight(height); }

void TListBox::SetRowNote(int index, std::u16string_view note) {
  CheckIndex(*this, index);
  L(*this)->setNote(index, note);
}

std::u16string TListBox::RowNote(int index) const {
  CheckIndex(*this, index);
  return L(*this)->note(index).toStdU16String();
}

int TListBoxStrings::Count() const { return L(owner_)->count(); }

std::u16string TListBoxStrings::Strings(int index) const {
  CheckIndex(owner_, index);
  return L(owner_)->text(index);
}

void TListBoxStrings::Add(const std::u16string& entry) { L(owner_)->append(entry); }

void TListBoxStrings::Assign(const rtl::StringList& entries) { L(owner_)->assign(entries); }

void TListBoxStrings::Clear() { L(owner_)->assign({}); }

TLabel::TLabel(TComponent* Owner) : TControl(Owner) {
  auto* label = new LabelWidget(this);
  // Captions are shown as written: without this Qt could take one that looks like markup for rich
  // text.
  label->setTextFormat(Qt::PlainText);
  handle_ = label;
}

void TLabel::SetAutoSize(bool on) {
  auto* label = static_cast<LabelWidget*>(handle_);
  label->auto_size = on;
  label->Fit();
}

TGauge::TGauge(TComponent* Owner) : TControl(Owner) {
  auto* gauge = new GaugeWidget(this);
  gauge->setFocusPolicy(Qt::NoFocus);
  handle_ = gauge;
}

void TGauge::Changed(int old_percent) {
  // In a range of 0..1000 a step from 500 to 505 stays at 50 percent, so nothing is redrawn and
  // screen readers are not told.
  if (PercentDone() == old_percent) return;
  static_cast<GaugeWidget*>(W(this))->ShowProgress();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(W(this), progress_);
    QAccessible::updateAccessibility(&event);
  }
}

TTimer::TTimer(TComponent* Owner) : TComponent(Owner) {
  auto* timer = new QTimer;
  timer->setInterval(1000);
  // The timer runs from its creation, at the interval_ default; ticks do nothing until OnTimer is
  // set.
  timer->start();
  QObject::connect(timer, &QTimer::timeout, [this] {
    // The timer cause lets the handler run during a run while a message box is up.
    if (OnTimer) Dispatch([this] { OnTimer(this); }, HandlerCause::kTimer);
  });
  handle_ = timer;
}

// Deleting the Qt timer also ends its connection, so no tick can reach this object afterwards.
TTimer::~TTimer() { delete static_cast<QTimer*>(handle_); }

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  static_cast<QTimer*>(handle_)->setInterval(milliseconds);
}

void TTimer::SetEnabled(bool enabled) {
  auto* timer = static_cast<QTimer*>(handle_);
  if (enabled) {
    // Enabling a timer that already runs starts its wait anew.
    timer->start();
  } else {
    timer->stop();
  }
}

}  // namespace widgets
