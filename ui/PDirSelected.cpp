#include "ui/PDirSelected.h"

#include "widgets/Dialogs.h"

namespace ui {

bool BrowseForFolder(std::u16string title, std::u16string& path) {
  return widgets::BrowseForFolderDialog(title, path);
}

bool TDirDialog::Execute() {
  // The newer dialog style is never switched on in this program; it reports
  // no choice rather than showing a dialog whose result would be dropped.
  if (FNewFolder) return false;
  return BrowseForFolder(FTitleName, FDirPath);
}

}  // namespace ui
