// The Qt backend of the window-class layer: the base control classes.
#include "widgets/qt/Look.h"
#include "widgets/qt/RowList.h"
#include "widgets/qt/Widgets.h"

namespace widgets {

using namespace backend;

// Qt's widgets keep all that a control has: no state of the backend's own.
struct TControl::BackendState {};

TControl::TControl(TComponent* Owner) : TComponent(Owner) {}

TControl::~TControl() {
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  delete W(this);
}

TWinControl::~TWinControl() {
  // Children outlive this control's window only as long as their owner
  // keeps them; they must not go down with it.
  for (TControl* child : children_) {
    W(child)->setParent(nullptr);
    child->parent_ = nullptr;
  }
}

void TControl::NameChanged() { W(this)->setObjectName(Q(Name())); }

void TControl::SetParent(TWinControl* parent) {
  parent_ = parent;
  parent->children_.push_back(this);
  W(this)->setParent(W(parent));
  // Its place and size are the layout's (SetBounds): shown unsized, Qt
  // would first size it to its contents, measuring its text for nothing.
  W(this)->setAttribute(Qt::WA_Resized);
  W(this)->show();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  W(this)->setGeometry(left, top, width, height);
}

int TControl::Left() const { return W(this)->x(); }
int TControl::Top() const { return W(this)->y(); }
int TControl::Width() const { return W(this)->width(); }
int TControl::Height() const { return W(this)->height(); }

void TControl::SetCaption(std::u16string_view caption) {
  QWidget* widget = W(this);
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(Q(caption));
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(Q(caption));
  } else if (auto* label = dynamic_cast<LabelWidget*>(widget)) {
    label->setText(Q(caption));
    label->Fit();
  } else {
    widget->setWindowTitle(Q(caption));
  }
}

std::u16string TControl::Caption() const {
  QWidget* widget = W(this);
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return U16(box->title());
  if (auto* button = qobject_cast<QPushButton*>(widget)) return U16(button->text());
  if (auto* label = qobject_cast<QLabel*>(widget)) return U16(label->text());
  return U16(widget->windowTitle());
}

void TControl::SetFont(const TFont& font) {
  QWidget* widget = W(this);
  widget->setFont(ToQFont(font));
  if (!IsSystemColour(font.Color)) {
    if (auto* label = dynamic_cast<LabelWidget*>(widget)) {
      label->SetTextColour(font.Color);
    } else {
      QPalette palette = widget->palette();
      palette.setColor(QPalette::WindowText, PlainColour(font.Color));
      widget->setPalette(palette);
    }
  }
  if (auto* label = dynamic_cast<LabelWidget*>(widget)) label->Fit();
}

void TControl::SetCursor(TCursor cursor) {
  W(this)->setCursor(cursor == TCursor::crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool TControl::Visible() const { return W(this)->isVisible(); }

void TControl::Refresh() {
  if (auto* list = dynamic_cast<qt::RowList*>(W(this))) return list->refresh();
  W(this)->repaint();
}

void TWinControl::SetFocus() { W(this)->setFocus(Qt::OtherFocusReason); }

bool TWinControl::Focused() const { return W(this)->hasFocus(); }

}  // namespace widgets
