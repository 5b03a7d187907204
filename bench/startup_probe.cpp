// Velmora's start-up as the program entry does it. Once the main window is
// shown and the event loop runs, it prints the steady clock's time in
// nanoseconds and ends: startup_vs_empty_window reads the time from its
// own start to that moment.
#include <chrono>
#include <cstdio>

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
    std::printf("%lld\n", static_cast<long long>(
                              std::chrono::steady_clock::now().time_since_epoch().count()));
    Application->Terminate();
  };
  Application->Run();
  return 0;
}
