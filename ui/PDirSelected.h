// The folder chooser: a component that shows the shell's folder dialog and
// keeps the folder last confirmed.
#pragma once

#include <string>

#include "widgets/Classes.h"

namespace ui {

// Shows the classic folder dialog titled `title`. True when the user
// confirmed a folder, whose full path then is in `path`; on cancel `path`
// keeps its value.
bool BrowseForFolder(std::u16string title, std::u16string& path);

class TDirDialog : public widgets::TComponent {
 public:
  using TComponent::TComponent;

  const std::u16string& TitleName() const { return FTitleName; }
  void SetTitleName(std::u16string value) { FTitleName = std::move(value); }
  bool NewFolder() const { return FNewFolder; }
  void SetNewFolder(bool value) { FNewFolder = value; }
  const std::u16string& DirPath() const { return FDirPath; }
  void SetDirPath(std::u16string value) { FDirPath = std::move(value); }

  // Shows the dialog; true only when the user confirmed a folder, which is
  // then in DirPath.
  bool Execute();

 private:
  bool FNewFolder = false;
  std::u16string FDirPath;
  std::u16string FTitleName;
};

}  // namespace ui
