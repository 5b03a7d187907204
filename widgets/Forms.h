// Top-level windows and the application object.
#pragma once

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
  // While a handler holds the thread waiting on something outside: draws
  // what the window system asks to be drawn (a window uncovered, say), so
  // the program does not look hung, and runs no handler meanwhile: input is
  // dropped, timers tick again afterwards, and a window is not closed.
  void PaintWhileBusy();

  // What the backend reads on other threads while the program starts,
  // opaque here: owned by the application, and joined before it goes.
  struct StartupReads;

 private:
  void Adopt(TForm* form);
  std::unique_ptr<StartupReads> startup_reads_;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
  // Only a running message loop is asked to end: a request left behind
  // would end the next loop at once (a test's, or a dialog's).
  bool running_ = false;
};

// The one application object, made by the program entry.
extern TApplication* Application;

}  // namespace widgets
