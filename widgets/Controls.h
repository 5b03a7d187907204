// Controls of the window-class layer, each with only what the program's
// windows use. Positions are in pixels relative to the parent's top-left
// corner; every control is anchored to the top-left only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtl/StringList.h"
#include "widgets/Classes.h"

namespace widgets {

class TWinControl;

enum class TCursor { crDefault, crHandPoint };

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* Owner);
  ~TControl() override;

  // Puts the control inside `parent` and shows it there.
  void SetParent(TWinControl* parent);
  TWinControl* Parent() const { return parent_; }
  void SetBounds(int left, int top, int width, int height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetCaption(std::u16string_view caption);
  std::u16string Caption() const;
  // A font of the control's own; without one the control takes its parent's.
  void SetFont(const TFont& font);
  void SetCursor(TCursor cursor);
  bool Visible() const;
  // Redraws the control at once, even while a handler holds the thread. A
  // list that a run refreshes after every file is drawn at once no more
  // than ten times a second; what changed between is drawn when the run
  // next lets the window answer.
  void Refresh();

  // The toolkit's object behind the control, for the backend and its tests.
  void* Handle() const { return handle_; }

  // What the backend keeps of the control beside the toolkit's object, in
  // an object that goes with the control; only the backend knows its kind.
  struct BackendState;
  BackendState& State() const { return *state_; }

 protected:
  void NameChanged() override;
  friend class TWinControl;  // detaches its children when it goes
  void* handle_ = nullptr;
  TWinControl* parent_ = nullptr;
  std::unique_ptr<BackendState> state_;
};

class TWinControl : public TControl {
 public:
  using TControl::TControl;
  ~TWinControl() override;
  // Position in the keyboard focus order among the parent's children.
  int TabOrder = 0;
  bool TabStop = true;
  void SetFocus();
  bool Focused() const;
  const std::vector<TControl*>& Children() const { return children_; }
  // The child windows in keyboard focus order.
  std::vector<TWinControl*> TabOrdered() const;

 private:
  friend class TControl;
  std::vector<TControl*> children_;
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* Owner);
};

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* Owner);
  std::u16string Text() const;
  // Setting the text the field already holds changes nothing: the caret and
  // any selection stay.
  void SetText(std::u16string_view text);
  TKeyPressEvent OnKeyPress;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* Owner);
  void Click();
  TNotifyEvent OnClick;
};

class TListBox;

// The entries of a list box, in the order they were put in.
class TListBoxStrings {
 public:
  explicit TListBoxStrings(TListBox& owner) : owner_(owner) {}
  int Count() const;
  std::u16string Strings(int index) const;  // EListError when out of range
  void Add(const std::u16string& entry);
  // Replaces every entry; afterwards no entry is selected. The list box
  // keeps a copy (which shares the strings, see StringList).
  void Assign(const rtl::StringList& entries);
  void Clear();

 private:
  TListBox& owner_;
};

// Single selection, unsorted.
class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* Owner);
  TListBoxStrings Items{*this};
  // Whether the entry at `index` is selected; EListError when out of range.
  bool Selected(int index) const;
  // Selecting an entry makes it the one selected entry.
  void SetSelected(int index, bool selected);
  int ItemIndex() const;  // -1 when no entry is selected
  void SetItemIndex(int index);
  // Removes the selected entry; afterwards no entry is selected.
  void DeleteSelected();
  void SetItemHeight(int height);
  // A note on the entry at `index` (why it was left as it was): the row's
  // tooltip and its accessible description; empty for none. It stays with
  // the entry until the entries are replaced or it is removed.
  void SetRowNote(int index, std::u16string_view note);
  std::u16string RowNote(int index) const;
  TNotifyEvent OnDblClick;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* Owner);
  // On: the label fits its size to its caption.
  void SetAutoSize(bool on);
  TNotifyEvent OnClick;
};

// A horizontal bar: black on white inside a single border, with the
// whole-number percentage and "%" drawn on it.
class TGauge : public TControl {
 public:
  explicit TGauge(TComponent* Owner);
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }
  void SetMinValue(int value);
  void SetMaxValue(int value);
  // Held within MinValue..MaxValue; redraws at once when the shown
  // percentage changes.
  void SetProgress(int value);
  int PercentDone() const;

 private:
  void Changed(int old_percent);
  int min_ = 0;
  int max_ = 100;
  int progress_ = 0;
};

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* Owner);
  ~TTimer() override;
  void SetInterval(int milliseconds);
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

 private:
  void* handle_ = nullptr;
  int interval_ = 1000;
};

}  // namespace widgets
