// The main window: the path field, the commands, the found-files list, the
// figures and the progress gauge, and the state its handlers share.
#pragma once

#include <string>

#include "core/ListFiles.h"
#include "core/ProcessPath.h"
#include "rtl/StringList.h"
#include "ui/PDirSelected.h"
#include "widgets/Forms.h"

namespace ui {

inline constexpr char16_t kWindowCaption[] = u"Velmora 1.1 by the Velmora developers";

class TForm5 : public widgets::TForm {
 public:
  explicit TForm5(widgets::TComponent* Owner);

  widgets::TGroupBox* GroupBox1;
  widgets::TGroupBox* GroupBox2;
  widgets::TEdit* Edit1;
  widgets::TGroupBox* GroupBox3;
  widgets::TButton* Button1;
  widgets::TButton* Button2;
  widgets::TButton* Button3;
  widgets::TButton* Button4;
  widgets::TGroupBox* GroupBox4;
  widgets::TGroupBox* GroupBox5;
  widgets::TEdit* Edit2;
  widgets::TGroupBox* GroupBox6;
  widgets::TEdit* Edit3;
  widgets::TGroupBox* GroupBox7;
  widgets::TEdit* Edit4;
  TDirDialog* DirDialog1;
  widgets::TGroupBox* GroupBox8;
  widgets::TGauge* Gauge1;
  widgets::TButton* Button5;
  widgets::TListBox* ListBox1;
  widgets::TTimer* Timer1;

  void Button4Click(widgets::TObject* Sender);
  void Button1Click(widgets::TObject* Sender);
  void Button3Click(widgets::TObject* Sender);
  void Button2Click(widgets::TObject* Sender);
  void Edit1KeyPress(widgets::TObject* Sender, char16_t& Key);
  void Button5Click(widgets::TObject* Sender);
  void Timer1Timer(widgets::TObject* Sender);
  void ListBox1DblClick(widgets::TObject* Sender);
  void FormDragOver(widgets::TObject* Sender, const std::u16string& Path, bool& Accept);
  void FormDragDrop(widgets::TObject* Sender, const std::u16string& Path);

 private:
  // One processing run on this window's controls.
  void ProcessPath();
  // What a tick of Timer1 does: the selected entry into the path field.
  void CopySelectedEntryToPathField();
};

extern TForm5* Form5;
// What the handlers and the run share.
extern core::SharedWithWindow Shared;
// The path last taken from the path field or the folder chooser.
inline std::u16string& CurrentPath = Shared.current_path;
// The newest folder listing; the list box holds a copy of its strings.
inline rtl::StringList& LastListing = Shared.last_listing;

}  // namespace ui
