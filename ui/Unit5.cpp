#include "ui/Unit5.h"

#include <optional>

#include "core/ListFiles.h"
#include "core/ProcessPath.h"
#include "os/folders.h"
#include "ui/Unit1.h"
#include "widgets/Dialogs.h"

namespace ui {

using namespace widgets;

TForm5* Form5 = nullptr;
core::SharedWithWindow Shared;

namespace {

// What a processing run does to the main window, on its controls.
class MainWindowRun final : public core::RunWindow {
 public:
  // Keeps a reference to the form and owns nothing, so it must not outlive the window. ProcessPath
  // makes a new one on its stack for each run.
  explicit MainWindowRun(TForm5& form) : form_(form) {}

  std::u16string Edit1Text() override { return form_.Edit1->Text(); }
  void SetEdit2Text(std::u16string_view text) override { form_.Edit2->SetText(text); }
  void SetEdit3Text(std::u16string_view text) override { form_.Edit3->SetText(text); }
  void SetEdit4Text(std::u16string_view text) override { form_.Edit4->SetText(text); }
  void ListBox1Add(const std::u16string& entry) override { form_.ListBox1->Items.Add(entry); }
  void ListBox1Assign(const rtl::StringList& entries) override {
    form_.ListBox1->Items.Assign(entries);
  }
  int ListBox1Count() override { return form_.ListBox1->Items.Count(); }
  std::u16string ListBox1Item(int index) override { return form_.ListBox1->Items.Strings(index); }
  void ListBox1DeleteAt(int index) override {
    form_.ListBox1->SetSelected(index, true);
    form_.ListBox1->DeleteSelected();
  }
  void ListBox1Refresh() override { form_.ListBox1->Refresh(); }
  void ListBox1SetNote(int index, std::u16string_view note) override {
    form_.ListBox1->SetRowNote(index, note);
  }
  void Gauge1SetMaxValue(int value) override { form_.Gauge1->SetMaxValue(value); }
  void Gauge1SetProgress(int value) override { form_.Gauge1->SetProgress(value); }
  void KeepAnswering() override {
    if (Application == nullptr || !Application->AnswerWhileBusy()) return;
    // The totals the fields held back, drawn now: the run may wait long.
    form_.Edit2->Refresh();
    form_.Edit3->Refresh();
  }
  bool CloseRequested() override { return Application != nullptr && Application->CloseRequested(); }
  // The box takes the input that waited: input made during the run is
  // dropped first, or an Enter pressed meanwhile would close it at once
  // (or start another run).
  void ShowMessage(std::u16string_view text) override {
    Application->DropWaitingInput();
    widgets::ShowMessage(text);
  }

 private:
  TForm5& form_;
};

}  // namespace

TForm5::TForm5(TComponent* Owner) : TForm(Owner) {
  SetName(u"Form5");
  SetCaption(kWindowCaption);
  Position = TPosition::poScreenCenter;
  SetClientSize(895, 536);
  SetWindowFont(TFont{});

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName(u"GroupBox1");
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(6, 4, 885, 527);
  GroupBox1->TabOrder = 0;

  GroupBox2 = new TGroupBox(this);
  GroupBox2->SetName(u"GroupBox2");
  GroupBox2->SetParent(GroupBox1);
  GroupBox2->SetBounds(10, 3, 863, 64);
  GroupBox2->SetCaption(u"Path");
  GroupBox2->TabOrder = 0;

  Edit1 = new TEdit(this);
  Edit1->SetName(u"Edit1");
  Edit1->SetParent(GroupBox2);
  Edit1->SetBounds(14, 24, 687, 21);
  Edit1->TabOrder = 0;
  Edit1->OnKeyPress = [this](TObject* Sender, char16_t& Key) { Edit1KeyPress(Sender, Key); };

  GroupBox3 = new TGroupBox(this);
  GroupBox3->SetName(u"GroupBox3");
  GroupBox3->SetParent(GroupBox1);
  GroupBox3->SetBounds(10, 73, 183, 224);
  GroupBox3->SetCaption(u"Management");
  GroupBox3->TabOrder = 1;

  Button1 = new TButton(this);
  Button1->SetName(u"Button1");
  Button1->SetParent(GroupBox3);
  Button1->SetBounds(14, 32, 150, 25);
  Button1->SetCaption(u"Specify path");
  Button1->TabOrder = 0;
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };

  Button2 = new TButton(this);
  Button2->SetName(u"Button2");
  Button2->SetParent(GroupBox3);
  Button2->SetBounds(14, 80, 150, 25);
  Button2->SetCaption(u"Process");
  Button2->TabOrder = 1;
  Button2->OnClick = [this](TObject* Sender) { Button2Click(Sender); };

  Button3 = new TButton(this);
  Button3->SetName(u"Button3");
  Button3->SetParent(GroupBox3);
  Button3->SetBounds(14, 130, 150, 25);
  Button3->SetCaption(u"About");
  Button3->TabOrder = 2;
  Button3->OnClick = [this](TObject* Sender) { Button3Click(Sender); };

  Button4 = new TButton(this);
  Button4->SetName(u"Button4");
  Button4->SetParent(GroupBox3);
  Button4->SetBounds(14, 180, 150, 25);
  Button4->SetCaption(u"Exit");
  Button4->TabOrder = 3;
  Button4->OnClick = [this](TObject* Sender) { Button4Click(Sender); };

  GroupBox4 = new TGroupBox(this);
  GroupBox4->SetName(u"GroupBox4");
  GroupBox4->SetParent(GroupBox1);
  GroupBox4->SetBounds(206, 73, 667, 374);
  GroupBox4->SetCaption(u"Found files");
  GroupBox4->TabOrder = 2;

  GroupBox5 = new TGroupBox(this);
  GroupBox5->SetName(u"GroupBox5");
  GroupBox5->SetParent(GroupBox1);
  GroupBox5->SetBounds(10, 313, 183, 62);
  GroupBox5->SetCaption(u"Size before processing");
  GroupBox5->TabOrder = 3;

  Edit2 = new TEdit(this);
  Edit2->SetName(u"Edit2");
  Edit2->SetParent(GroupBox5);
  Edit2->SetBounds(14, 22, 150, 21);
  Edit2->TabOrder = 0;

  GroupBox6 = new TGroupBox(this);
  GroupBox6->SetName(u"GroupBox6");
  GroupBox6->SetParent(GroupBox1);
  GroupBox6->SetBounds(10, 385, 183, 62);
  GroupBox6->SetCaption(u"Size after processing");
  GroupBox6->TabOrder = 4;

  Edit3 = new TEdit(this);
  Edit3->SetName(u"Edit3");
  Edit3->SetParent(GroupBox6);
  Edit3->SetBounds(14, 24, 150, 21);
  Edit3->TabOrder = 0;

  GroupBox7 = new TGroupBox(this);
  GroupBox7->SetName(u"GroupBox7");
  GroupBox7->SetParent(GroupBox1);
  GroupBox7->SetBounds(10, 453, 183, 62);
  GroupBox7->SetCaption(u"Disk space saved");
  GroupBox7->TabOrder = 5;

  Edit4 = new TEdit(this);
  Edit4->SetName(u"Edit4");
  Edit4->SetParent(GroupBox7);
  Edit4->SetBounds(14, 22, 150, 21);
  Edit4->TabOrder = 0;

  DirDialog1 = new TDirDialog(this);
  DirDialog1->SetName(u"DirDialog1");

  GroupBox8 = new TGroupBox(this);
  GroupBox8->SetName(u"GroupBox8");
  GroupBox8->SetParent(GroupBox1);
  GroupBox8->SetBounds(206, 453, 667, 62);
  GroupBox8->SetCaption(u"Progress bar indicator");
  GroupBox8->TabOrder = 6;

  Gauge1 = new TGauge(this);
  Gauge1->SetName(u"Gauge1");
  Gauge1->SetParent(GroupBox8);
  Gauge1->SetBounds(16, 23, 633, 21);

  Button5 = new TButton(this);
  Button5->SetName(u"Button5");
  Button5->SetParent(GroupBox2);
  Button5->SetBounds(707, 22, 150, 25);
  Button5->SetCaption(u"Read path");
  Button5->TabOrder = 1;
  Button5->OnClick = [this](TObject* Sender) { Button5Click(Sender); };

  ListBox1 = new TListBox(this);
  ListBox1->SetName(u"ListBox1");
  ListBox1->SetParent(GroupBox4);
  ListBox1->SetBounds(16, 28, 629, 331);
  ListBox1->SetItemHeight(13);
  ListBox1->TabOrder = 0;
  ListBox1->OnDblClick = [this](TObject* Sender) { ListBox1DblClick(Sender); };

  Timer1 = new TTimer(this);
  Timer1->SetName(u"Timer1");
  Timer1->SetInterval(100);
  Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };

  AcceptDroppedPaths(true);
  OnDragOverPath = [this](TObject* Sender, const std::u16string& Path, bool& Accept) {
    FormDragOver(Sender, Path, Accept);
  };
  OnDragDropPath = [this](TObject* Sender, const std::u16string& Path) {
    FormDragDrop(Sender, Path);
  };
}

void TForm5::ProcessPath() {
  // A close asked for during the run ends the program once the run is
  // over, as Exit would, however the run ends.
  struct EndIfClosed {
    ~EndIfClosed() {
      if (Application != nullptr && Application->CloseRequested()) Application->Terminate();
    }
  } end_if_closed;
  // The window takes no input and runs no other handler while a run holds
  // the thread; what the user typed or clicked meanwhile is not replayed
  // after it, however it ends.
  std::optional<TApplication::Busy> busy;
  if (Application != nullptr) busy.emplace(*Application);
  struct DropInputAfter {
    ~DropInputAfter() {
      if (Application != nullptr) Application->DropWaitingInput();
    }
  } drop_input_after;
  MainWindowRun window(*this);
  core::ProcessPath(window, Shared);
}

void TForm5::Button4Click(TObject*) { Application->Terminate(); }

void TForm5::Button1Click(TObject*) {
  // The figures of the last run are cleared before the dialog opens, so they are gone even if the
  // user cancels; the path and the list then stay as they were.
  Edit2->SetText(u"");
  Edit3->SetText(u"");
  Edit4->SetText(u"");
  if (DirDialog1->Execute()) {
    CurrentPath = DirDialog1->DirPath();
    // The field must be set as well as CurrentPath, since a run reads its path from the field. The
    // folder is not listed here; that is left to Button5Click.
    Edit1->SetText(DirDialog1->DirPath());
  }
}

void TForm5::Button3Click(TObject*) { Form1->Show(); }

void TForm5::Button2Click(TObject*) { ProcessPath(); }

void TForm5::Edit1KeyPress(TObject*, char16_t& Key) {
  // 13 is the carriage return that the Enter key sends; other keys pass through unchanged.
  if (Key == 13) ProcessPath();
}

void TForm5::Button5Click(TObject*) {
  CurrentPath = Edit1->Text();
  if (CurrentPath.empty()) return;
  LastListing = core::ListTree(CurrentPath, Shared.listed_folder);
  ListBox1->Items.Assign(LastListing);
}

void TForm5::CopySelectedEntryToPathField() {
  // The list has single selection, so the selected entry is the one at
  // ItemIndex; asking each of a long list's entries ten times a second
  // would keep a core busy for nothing.
  const int selected = ListBox1->ItemIndex();
  // ItemIndex is -1 when nothing is selected, and Selected raises EListError for such an index, so
  // the range test must come first.
  if (selected >= 0 && ListBox1->Selected(selected)) {
    // Repeating this every 100 ms does not disturb the caret, because SetText ignores a text the
    // field already holds.
    Edit1->SetText(ListBox1->Items.Strings(selected));
  }
}

// A folder, or a photo a run takes alone, dragged from a file manager: any
// other file would be taken as a folder and list nothing.
void TForm5::FormDragOver(TObject*, const std::u16string& Path, bool& Accept) {
  Accept = core::IsSingleJpegPath(Path) || os::IsFolder(Path);
}

// Taken as "Specify path" takes a chosen folder; nothing starts.
void TForm5::FormDragDrop(TObject*, const std::u16string& Path) {
  CurrentPath = Path;
  Edit1->SetText(Path);
}

void TForm5::Timer1Timer(TObject*) { CopySelectedEntryToPathField(); }

void TForm5::ListBox1DblClick(TObject*) {
  // The run takes its path from the field, which the timer fills only at
  // its next tick: a quick double click would run on the folder still
  // there. The entry that was clicked is brought forward first.
  CopySelectedEntryToPathField();
  const int count = ListBox1->Items.Count();
  for (int i = 0; i < count; ++i) {
    // A run may have shortened the list since it was counted.
    if (i >= ListBox1->Items.Count()) break;
    // Selected would raise EListError past the end, hence the fresh count above: if 5 entries were
    // counted and a run at i = 2 leaves 3, the loop stops at i = 3.
    if (ListBox1->Selected(i)) ProcessPath();
  }
}

}  // namespace ui
