// The program entry: the application object, the main window, the hidden
// About window, and the message loop until "Exit" or the main window closes.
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
  Application->Run();
  return 0;
}
