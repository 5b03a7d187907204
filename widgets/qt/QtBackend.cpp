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
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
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
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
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
#include <vector>

#include "widgets/Backend.h"
#include "widgets/Forms.h"
#include "widgets/qt/RowList.h"

namespace widgets {

TApplication* Application = nullptr;

namespace {

QString Q(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string U16(const QString& text) { return text.toStdU16String(); }

// The system colours are the desktop's palette, as on Windows they are the
// system's: light and dark themes alike. A widget drawn in them follows the
// palette when it changes, so none is set on it.
bool IsSystemColour(TColor color) { return (color & 0xFF000000) != 0; }

QColor PlainColour(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// WCAG's contrast ratio, from 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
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

TextLook ReadableLook(TColor color, const QPalette& palette) {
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
QString InstalledFace(const QString& wanted) {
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

QFont ToQFont(const TFont& font) {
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

QWidget* W(const TControl* control) { return static_cast<QWidget*>(control->Handle()); }

}  // namespace

// What is read on other threads while Qt starts: fontconfig's whole
// configuration, which the windows' text needs (anything that asks Qt's
// font database first waits for it, or Qt would read it all again), then
// the program's icon. The application that started them owns them and
// joins both before it goes, whatever happened meanwhile.
struct TApplication::StartupReads {
  std::thread fontconfig;
  std::thread icon;
  std::vector<QImage> images;
  bool icon_wanted = false;  // asked for by Initialize, started once fontconfig is read

  ~StartupReads() {
    if (fontconfig.joinable()) fontconfig.join();
    if (icon.joinable()) icon.join();
  }
};

namespace {

// The reads of the application that lives now.
TApplication::StartupReads* Reads = nullptr;

// Waits for fontconfig, then starts reading the icon: started any earlier,
// it would take a core from the fontconfig reader, which the first window
// waits for, while Qt starts on the other.
void FontconfigReady() {
  if (Reads == nullptr) return;
  if (Reads->fontconfig.joinable()) Reads->fontconfig.join();
  if (!std::exchange(Reads->icon_wanted, false) || Reads->icon.joinable()) return;
  Reads->icon = std::thread([images = &Reads->images] {
    for (const int size : {16, 24, 32, 48, 64}) {
      QImageReader reader(QString(":/velmora/icons/%1x%1/org.example.velmora.png").arg(size),
                          "png");
      reader.setAutoDetectImageFormat(false);
      images->push_back(reader.read());
    }
  });
}

// The windows' icon, once it is read: set before the first window shows.
void WindowIconReady() {
  FontconfigReady();
  if (Reads == nullptr || !Reads->icon.joinable()) return;
  Reads->icon.join();
  QIcon icon;
  for (const QImage& image : Reads->images) icon.addPixmap(QPixmap::fromImage(image));
  Reads->images.clear();
  QApplication::setWindowIcon(icon);
}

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

class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm* form) : form_(form) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();  // the frame's close box hides the window
    if (Application != nullptr && Application->MainForm() == form_) {
      Dispatch([] { Application->Terminate(); });
    }
  }

 private:
  TForm* form_;
};

// How often a field that a run changes hundreds of times a second is drawn:
// ten times a second, as fast as anyone reads a changing number.
constexpr int kFrameMilliseconds = 100;

class EditWidget : public QLineEdit {
 public:
  EditWidget(TEdit* edit, QWidget* parent) : QLineEdit(parent), edit_(edit) {
    catch_up_.setSingleShot(true);
    catch_up_.setInterval(0);  // the first moment the event loop runs again
    QObject::connect(&catch_up_, &QTimer::timeout, this, [this] { CatchUp(); });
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
    setText(text);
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
    if (waiting_) setText(*std::exchange(waiting_, std::nullopt));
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
};

class ButtonWidget : public QPushButton {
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
QString GroupCaption(const QWidget* widget) {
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

void CollectTabChain(const TWinControl* container, std::vector<QWidget*>& chain) {
  for (TWinControl* child : container->TabOrdered()) {
    if (child->TabStop) chain.push_back(W(child));
    CollectTabChain(child, chain);
  }
}

}  // namespace

// ---- TControl ----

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

// ---- controls ----

TGroupBox::TGroupBox(TComponent* Owner) : TWinControl(Owner) {
  auto* box = new GroupBoxWidget;
  box->setFocusPolicy(Qt::NoFocus);
  handle_ = box;
  TabStop = false;
}

TEdit::TEdit(TComponent* Owner) : TWinControl(Owner) {
  // Made inside its window from the start: a line edit measures its text as
  // it is made, in its font, which would otherwise be the application's,
  // a font the window then never shows.
  auto* owner = dynamic_cast<TControl*>(Owner);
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
  QObject::connect(button, &QPushButton::clicked, [this] {
    if (OnClick) Dispatch([this] { OnClick(this); });
  });
}

void TButton::Click() { static_cast<QPushButton*>(handle_)->click(); }

TListBox::TListBox(TComponent* Owner) : TWinControl(Owner) {
  handle_ = new qt::RowList([this] {
    if (OnDblClick) Dispatch([this] { OnDblClick(this); });
  });
}

namespace {
qt::RowList* L(const TListBox& list) { return static_cast<qt::RowList*>(list.Handle()); }

void CheckIndex(const TListBox& list, int index) {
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
    L(*this)->setSelectedRow(index);
  } else if (L(*this)->selectedRow() == index) {
    L(*this)->setSelectedRow(-1);
  }
}

int TListBox::ItemIndex() const { return L(*this)->selectedRow(); }

void TListBox::SetItemIndex(int index) {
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
  if (PercentDone() == old_percent) return;
  W(this)->repaint();
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(W(this), progress_);
    QAccessible::updateAccessibility(&event);
  }
}

TTimer::TTimer(TComponent* Owner) : TComponent(Owner) {
  auto* timer = new QTimer;
  timer->setInterval(1000);
  timer->start();
  QObject::connect(timer, &QTimer::timeout, [this] {
    if (OnTimer) Dispatch([this] { OnTimer(this); });
  });
  handle_ = timer;
}

TTimer::~TTimer() { delete static_cast<QTimer*>(handle_); }

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  static_cast<QTimer*>(handle_)->setInterval(milliseconds);
}

void TTimer::SetEnabled(bool enabled) {
  auto* timer = static_cast<QTimer*>(handle_);
  if (enabled) {
    timer->start();
  } else {
    timer->stop();
  }
}

// ---- forms and application ----

TForm::TForm(TComponent* Owner) : TWinControl(Owner) {
  FontconfigReady();  // its controls measure their text
  auto* widget = new FormWidget(this);
  widget->setAutoFillBackground(true);  // clBtnFace: the palette's window colour
  handle_ = widget;
  TabStop = false;
}

TForm::~TForm() {
  DestroyComponents();  // the controls go first, while the window is whole
  delete static_cast<QWidget*>(handle_);
  handle_ = nullptr;
}

void TForm::SetClientSize(int width, int height) { W(this)->resize(width, height); }
int TForm::ClientWidth() const { return W(this)->width(); }
int TForm::ClientHeight() const { return W(this)->height(); }

void TForm::SetWindowFont(const TFont& font) { W(this)->setFont(ToQFont(font)); }

void TForm::Show() {
  QWidget* widget = W(this);
  if (!shown_before_) {
    WindowIconReady();
    shown_before_ = true;
    const bool main = Application != nullptr && Application->MainForm() == this;
    // A sizeable window with a caption and a close box only; every window
    // but the main one stays off the task bar.
    widget->setWindowFlags((main ? Qt::Window : Qt::Tool) | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    std::vector<QWidget*> chain;
    CollectTabChain(this, chain);
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    if (Position == TPosition::poScreenCenter) {
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        widget->move(screen->availableGeometry().center() - widget->rect().center());
      }
    }
    if (!chain.empty()) chain.front()->setFocus(Qt::ActiveWindowFocusReason);
  }
  widget->show();
  widget->raise();
  widget->activateWindow();
}

void TForm::Hide() { W(this)->hide(); }

namespace {
constexpr char kDesktopId[] = "org.example.velmora";

// The program's own file, as its only argument: the program reads no
// command line, but Qt hands the first argument to the session manager as
// the command that starts the program again, and names the X11 window
// class and instance after it (the desktop entry's StartupWMClass).
std::string& OwnProgram() {
  static std::string program = [] {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.empty() ? std::string("velmora") : path;
  }();
  return program;
}

// Without a desktop to show windows on, Qt would abort, telling the user
// to reinstall the program. Its messages are held back while the
// application is made: should that fail, one line says what is missing and
// the program ends with status 1; should it work, they go out as usual.
class NoDesktopReport {
 public:
  NoDesktopReport() : previous_(qInstallMessageHandler(Hold)) {}
  ~NoDesktopReport() {
    qInstallMessageHandler(previous_);
    for (const auto& [type, context, text] : Held()) {
      const QMessageLogContext here(context.file.c_str(), context.line, context.function.c_str(),
                                    context.category.c_str());
      if (previous_ != nullptr) previous_(type, here, text);
    }
    Held().clear();
  }
  NoDesktopReport(const NoDesktopReport&) = delete;
  NoDesktopReport& operator=(const NoDesktopReport&) = delete;

 private:
  struct Context {
    std::string file, function, category;
    int line = 0;
  };
  struct Message {
    QtMsgType type;
    Context context;
    QString text;
  };
  static std::vector<Message>& Held() {
    static std::vector<Message> held;
    return held;
  }
  static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      const std::string name = OwnProgram().substr(OwnProgram().rfind('/') + 1);
      std::fprintf(stderr,
                   "%s: needs a desktop session (X11 or Wayland) to show its window, "
                   "and none could be reached\n",
                   name.c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
    Held().push_back({type,
                      {context.file != nullptr ? context.file : "",
                       context.function != nullptr ? context.function : "",
                       context.category != nullptr ? context.category : "", context.line},
                      text});
  }

  QtMessageHandler previous_;
};

// The program as screen readers name it: its title, not its desktop id.
class ApplicationAccessible : public QAccessibleApplication {
 public:
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Name && Application != nullptr) return Q(Application->Title);
    return QAccessibleApplication::text(type);
  }
};

QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  if (object == QCoreApplication::instance()) return new ApplicationAccessible;
  if (auto* gauge = dynamic_cast<GaugeWidget*>(object))
    return new GaugeAccessible(gauge, gauge->gauge());
  if (auto* label = dynamic_cast<LabelWidget*>(object)) return new LabelAccessible(label);
  return qt::RowList::AccessibleFor(object);
}
}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
  Application = this;
  startup_reads_ = std::make_unique<StartupReads>();
  Reads = startup_reads_.get();
  if (QCoreApplication::instance() == nullptr) {
    // The windows' text needs fontconfig, which reads its whole
    // configuration first: that is read on a second thread while this one
    // starts Qt, and the first window waits for it (FontconfigReady).
    startup_reads_->fontconfig = std::thread([] { FcInit(); });
    static int argc = 1;
    static char* argv[] = {OwnProgram().data(), nullptr};
    const NoDesktopReport report;
    new QApplication(argc, argv);
  }
  static const bool installed = (QAccessible::installFactory(AccessibleFor), true);
  (void)installed;
}

TApplication::~TApplication() {
  startup_reads_->icon_wanted = false;  // not read if no window is shown
  if (Reads == startup_reads_.get()) Reads = nullptr;
  startup_reads_.reset();  // both joined
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program
  // The desktop entry's id names the windows to a Wayland compositor (their
  // app id); on X11 their class and instance follow the program's name, as
  // the entry's StartupWMClass says. That is what a dock matches to the
  // menu entry and its icon. Screen readers hear the Title (see
  // ApplicationAccessible).
  QGuiApplication::setDesktopFileName(kDesktopId);
  // The icon in the sizes a window manager shows, read as what it is: left
  // to guess the format, the reader would load image plugins at start-up.
  // (Larger sizes would travel to the X server with the window, for
  // nothing: menus and launchers take the installed icon theme's.) Read
  // on a second thread while the windows are built (FontconfigReady); a
  // window takes it when it is first shown (WindowIconReady).
  startup_reads_->icon_wanted = true;
}

void TApplication::Adopt(TForm* form) {
  if (main_form_ == nullptr) main_form_ = form;
}

void TApplication::Run() {
  if (main_form_ != nullptr) main_form_->Show();
  if (terminated_) return;
  running_ = true;
  QApplication::exec();
  running_ = false;
}

namespace {

// Swallows the input events that reach the application while it lives.
class InputDropper : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::InputMethod:
        return true;
      default:
        return false;
    }
  }
};

// Swallows, besides input, what would run a handler: a timer's event (the
// timer comes again at its next interval) and a request to close a window.
class HandlerDropper : public InputDropper {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer || event->type() == QEvent::Close) return true;
    return InputDropper::eventFilter(watched, event);
  }
};

}  // namespace

void TApplication::PaintWhileBusy() {
  HandlerDropper dropper;
  QCoreApplication::instance()->installEventFilter(&dropper);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::instance()->removeEventFilter(&dropper);
}

void TApplication::DropWaitingInput() {
  // What the window system queued meanwhile is handed out now, and the
  // input among it goes no further than the filter.
  InputDropper dropper;
  QCoreApplication::instance()->installEventFilter(&dropper);
  for (int pass = 0; pass < 2; ++pass) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
  QCoreApplication::instance()->removeEventFilter(&dropper);
}

void TApplication::Terminate() {
  terminated_ = true;
  if (running_) QCoreApplication::exit(0);  // ends every loop, a dialog's included
}

// ---- dialogs ----

namespace backend {

void ShowBox(testing::BoxKind kind, std::u16string_view text) {
  const QString title = Application != nullptr ? Q(Application->Title) : QString("Velmora");
  QMessageBox box(kind == testing::BoxKind::kError ? QMessageBox::Critical : QMessageBox::NoIcon,
                  title, Q(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

bool ChooseFolder(std::u16string_view title, std::u16string& path) {
  // The program keeps no settings, but Qt's dialog stores its history and
  // last folder in the user's QtProject.conf when it goes, chosen or not:
  // the settings of this process are kept nowhere.
  static const bool nowhere = [] {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, "/dev/null");
    }
    return true;
  }();
  (void)nowhere;
  // No owner and no modality: the program's windows keep taking input while
  // this call waits in a loop of its own.
  QFileDialog dialog(nullptr, title.empty() ? QString("Browse For Folder") : Q(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // It picks a folder and changes nothing on disk: no rename, delete or new
  // folder from its menu, toolbar or keys. Read-only mode covers renaming
  // and deleting; making a folder it leaves to its button and action.
  dialog.setOption(QFileDialog::ReadOnly);
  for (const char* name : {"qt_new_folder_action", "qt_rename_action", "qt_delete_action"}) {
    if (auto* action = dialog.findChild<QAction*>(name)) action->setEnabled(false);
  }
  if (auto* button = dialog.findChild<QWidget*>("newFolderButton")) {
    button->setEnabled(false);
    button->hide();
  }
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setWindowModality(Qt::NonModal);
  dialog.setDirectory(QDir::home());
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  loop.exec();
  const QStringList chosen = dialog.selectedFiles();
  if (dialog.result() != QDialog::Accepted || chosen.isEmpty()) return false;
  path = U16(chosen.first());
  return true;
}

void OpenAddress(TForm*, std::u16string_view url) { QDesktopServices::openUrl(QUrl(Q(url))); }

}  // namespace backend

}  // namespace widgets
