// The program's application object and two windows, made as the program
// entry makes them (less the message loop), for tests on either backend.
#pragma once

#include "ui/Unit1.h"
#include "ui/Unit5.h"
#include "widgets/Forms.h"

namespace testing_support {

class ProgramWindows {
 public:
  ProgramWindows() {
    application_ = new widgets::TApplication;
    widgets::Application->Initialize();
    widgets::Application->MainFormOnTaskBar = true;
    widgets::Application->CreateForm(ui::Form5);
    widgets::Application->CreateForm(ui::Form1);
    ui::Form5->Show();
  }
  ~ProgramWindows() {
    delete application_;
    ui::Form5 = nullptr;
    ui::Form1 = nullptr;
    ui::Shared = {};
  }
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;

 private:
  widgets::TApplication* application_;
};

}  // namespace testing_support
