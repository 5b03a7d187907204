// The Qt backend of the window-class layer: the forms and the application.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QScreen>
#include <thread>

#include "widgets/qt/Accessibility.h"
#include "widgets/qt/Look.h"
#include "widgets/qt/RowList.h"
#include "widgets/qt/Widgets.h"

namespace widgets {

using namespace backend;

TApplication* Application = nullptr;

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

void CollectTabChain(const TWinControl* container, std::vector<QWidget*>& chain) {
  for (TWinControl* child : container->TabOrdered()) {
    if (child->TabStop) chain.push_back(W(child));
    CollectTabChain(child, chain);
  }
}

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

}  // namespace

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

void TForm::AcceptDroppedPaths(bool accept) { W(this)->setAcceptDrops(accept); }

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
  // Without it, nothing starts the icon's read any more (it is not read if
  // no window was shown).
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

}  // namespace

void TApplication::AnswerWindowSystem() {
  // Everything that waits is handed out: the window system's events (a
  // paint, a ping), the accessibility bus's calls, Qt's own timers. Input
  // goes no further than the filter; a handler anything else asks for is
  // refused in Dispatch.
  InputDropper dropper;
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

}  // namespace widgets
