// Velmora's start-up as the program entry does it, ending as soon as the
// main window has been shown and painted once: what
// startup_vs_empty_window times.
#include "ui/Unit1.h"
#include "ui/Unit5.h"
#include "widgets/Forms.h"

int main() {
  using widgets::Application;
  widgets::TApplication application;
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(ui::Form5);
  Application->CreateForm(ui::Form1);
  // The first tick comes once the loop runs, with the window shown.
  widgets::TTimer done(nullptr);
  done.SetInterval(0);
  done.OnTimer = [](widgets::TObject*) {
    ui::Form5->Refresh();
    Application->Terminate();
  };
  Application->Run();
  return 0;
}
