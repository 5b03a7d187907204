// Velmora's start-up as the program entry does it. Once the main window has
// been painted for the first time, it prints the steady clock's time in
// nanoseconds and ends: startup_vs_empty_window reads the time from its
// own start to that moment.
#include "bench/FirstPaint.h"
#include "ui/Unit1.h"
#include "ui/Unit5.h"
#include "widgets/Forms.h"

int main() {
  using widgets::Application;
  widgets::TApplication application;
  const bench::FirstPaint report;
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(ui::Form5);
  Application->CreateForm(ui::Form1);
  Application->Run();
  return 0;
}
