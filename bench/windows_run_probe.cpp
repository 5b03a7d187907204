// Velmora.exe's folder run, for the Windows bench. Built as the program is,
// a window program (how it starts a console tool is what is weighed), it
// presses "Process" once on the folder given, from the current folder,
// which holds the tool, and writes the milliseconds the run took to the
// file given; it fails unless the run cleaned every file, as a run that
// left them would time another path.
#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>

#include "core/ProcessPath.h"
#include "tests/support/ProgramWindows.h"
#include "ui/Unit5.h"
#include "widgets/Testing.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::u16string box;
  widgets::testing::SetMessageBoxHook(
      [&box](widgets::testing::BoxKind, std::u16string_view text) { box = text; });
  testing_support::ProgramWindows windows;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  const std::string folder = argv[1];
  const auto start = std::chrono::steady_clock::now();
  ui::Form5->Edit1->SetText(std::u16string(folder.begin(), folder.end()));
  ui::Form5->Button2->Click();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (box != core::kWorkDoneMessage) return 1;
  std::ofstream(argv[2]) << ms << "\n";
  return 0;
}
