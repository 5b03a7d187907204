// The Qt backend of the window-class layer: the message boxes, the folder chooser and addresses.
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>

#include "widgets/qt/Shared.h"

namespace widgets {

using namespace backend;

namespace backend {

void ShowBox(testing::BoxKind kind, std::u16string_view text) {
  const QString title = Application != nullptr ? Q(Application->Title) : QString("Velmora");
  QMessageBox box(kind == testing::BoxKind::kError ? QMessageBox::Critical : QMessageBox::NoIcon,
                  title, Q(text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

bool ChooseFolder(std::u16string_view title, std::u16string& path) {
  // The program keeps no settings, but Qt's dialog stores its history and
  // last folder in the user's QtProject.conf when it goes, chosen or not:
  // the settings of this process are kept nowhere.
  static const bool nowhere = [] {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, "/dev/null");
    }
    return true;
  }();
  (void)nowhere;
  // No owner and no modality: the program's windows keep taking input while
  // this call waits in a loop of its own.
  QFileDialog dialog(nullptr, title.empty() ? QString("Browse For Folder") : Q(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // It picks a folder and changes nothing on disk: no rename, delete or new
  // folder from its menu, toolbar or keys. Read-only mode covers renaming
  // and deleting; making a folder it leaves to its button and action.
  dialog.setOption(QFileDialog::ReadOnly);
  for (const char* name : {"qt_new_folder_action", "qt_rename_action", "qt_delete_action"}) {
    if (auto* action = dialog.findChild<QAction*>(name)) action->setEnabled(false);
  }
  if (auto* button = dialog.findChild<QWidget*>("newFolderButton")) {
    button->setEnabled(false);
    button->hide();
  }
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setWindowModality(Qt::NonModal);
  dialog.setDirectory(QDir::home());
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  loop.exec();
  const QStringList chosen = dialog.selectedFiles();
  if (dialog.result() != QDialog::Accepted || chosen.isEmpty()) return false;
  path = U16(chosen.first());
  return true;
}

void OpenAddress(TForm*, std::u16string_view url) { QDesktopServices::openUrl(QUrl(Q(url))); }

}  // namespace backend

}  // namespace widgets
