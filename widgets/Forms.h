// Top-level windows and the application object.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "widgets/Controls.h"

namespace widgets {

enum class TPosition { poDesigned, poScreenCenter };

// A sizeable tool window. Closing it by its frame hides it; closing the
// application's main window ends the application.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* Owner);
  ~TForm() override;
  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  // Centred on the screen the first time it is shown, wherever it was
  // left afterwards.
  TPosition Position = TPosition::poDesigned;
  void Show();  // makes it visible and brings it to the front
  void Hide();
  // Sets the font of the window; controls without a font of their own take it.
  void SetWindowFont(const TFont& font);

  // Dropping from a file manager. Once the window accepts dropped paths, a
  // drag of one local file or folder over it asks OnDragOverPath whether to
  // take it (Accept comes in false), and a drop it takes runs
  // OnDragDropPath. A drag of several, or of anything that is not a local
  // path (text, a web address), is refused without asking.
  void AcceptDroppedPaths(bool accept);
  std::function<void(TObject* Sender, const std::u16string& Path, bool& Accept)> OnDragOverPath;
  std::function<void(TObject* Sender, const std::u16string& Path)> OnDragDropPath;
  // For the backends: what a drag of `path` comes to, by the two handlers
  // through the layer's dispatch; `drop` for the drop itself. A drop the
  // window does not take changes nothing.
  bool TakesDroppedPath(const std::u16string& path, bool drop);

 private:
  bool shown_before_ = false;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;
  void Initialize();
  bool MainFormOnTaskBar = false;
  std::u16string Title = u"Velmora";
  // Makes a form owned by the application; the first one made is the main
  // form, which Run shows.
  template <typename Form>
  void CreateForm(Form*& reference) {
    reference = new Form(this);
    Adopt(reference);
  }
  TForm* MainForm() const { return main_form_; }
  // Shows the main form and handles messages until Terminate.
  void Run();
  // Ends the message loop once the current message has been handled.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The default error handler: the message in a modal box with one OK button.
  void ShowException(const std::exception& error);
  // Drops the keyboard and mouse input that waits for the program's
  // windows, and only that: what a user typed or clicked while a handler
  // held the thread (a run, which takes no input meanwhile) is not played
  // back after it. Painting and timers go on.
  void DropWaitingInput();

  // A handler that holds the thread for long (a run) holds one of these
  // meanwhile. While one lives no other handler runs, however it is asked
  // for: input, messages other programs send or post, an assistive tool's
  // actions, timers (but for a timer while a message box is up, as under
  // any box). Dispatch refuses each once, and nothing of it is played back
  // afterwards. No field changes but as the program changes it. A request
  // to close the program is kept (CloseRequested), for whoever holds the
  // thread to carry out; other windows are not closed meanwhile.
  class Busy {
   public:
    explicit Busy(TApplication& application);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    TApplication& application_;
  };
  bool IsBusy() const { return busy_ > 0; }
  // Whether Dispatch refuses a handler asked for by `cause` now.
  bool RefusesHandlers(HandlerCause cause) const;
  // While busy: answers the window system, so that the program does not
  // look hung: draws what it asks to be drawn, answers the desktop's pings
  // and the messages other programs send, and drops the input that waits.
  // No handler runs meanwhile. Does nothing when it answered less than
  // kAnswerMilliseconds ago (it is called after every file of a run);
  // says whether it answered.
  bool AnswerWhileBusy();
  static constexpr int kAnswerMilliseconds = 50;
  // Closing the program was asked for while busy (the main window's close
  // box, the desktop, a log-out).
  bool CloseRequested() const { return close_requested_; }
  // For the backends: such a request, while busy.
  void RequestClose() { close_requested_ = true; }
  // For the backends, when `form` is asked to close: while busy it stays
  // (true is returned), and a close of the main form is kept as above.
  bool HoldsCloseWhileBusy(const TForm* form);
  // For the layer's message boxes: one is up while this lives.
  class BoxOpen {
   public:
    BoxOpen();
    ~BoxOpen();
    BoxOpen(const BoxOpen&) = delete;
    BoxOpen& operator=(const BoxOpen&) = delete;

   private:
    TApplication* application_;
  };

  // What the backend reads on other threads while the program starts,
  // opaque here: owned by the application, and joined before it goes.
  struct StartupReads;

 private:
  void Adopt(TForm* form);
  void AnswerWindowSystem();  // the backend's part of AnswerWhileBusy
  std::unique_ptr<StartupReads> startup_reads_;
  int busy_ = 0;
  int boxes_open_ = 0;
  bool close_requested_ = false;
  std::chrono::steady_clock::time_point answered_;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
  // Only a running message loop is asked to end: a request left behind
  // would end the next loop at once (a test's, or a dialog's).
  bool running_ = false;
};

// The one application object, made by the program entry.
extern TApplication* Application;

}  // namespace widgets
