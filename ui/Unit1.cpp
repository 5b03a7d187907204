/*
 * Builds the About window in code and answers its clicks. The constructor makes the form the owner
 * of each control, which settles who destroys it, and the group box the parent of the labels and
 * the button, which settles where they appear. Each link label also stores its address: its
 * handler reads the caption back and passes it to OpenUrl. The button only hides the window, so
 * the same form can be shown again.
 */
#include "ui/Unit1.h"

#include "ui/Unit5.h"
#include "widgets/Dialogs.h"

namespace ui {

using namespace widgets;

// Nothing here creates the form: the pointer must be set before the main window's About button is
// clicked, since that handler calls Show through it.
TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  SetName(u"Form1");
  SetCaption(kWindowCaption);
  Position = TPosition::poScreenCenter;
  SetClientSize(351, 269);
  SetWindowFont(TFont{});

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName(u"GroupBox1");
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(6, 0, 343, 263);
  GroupBox1->SetCaption(u"About");

  Label1 = new TLabel(this);
  Label1->SetName(u"Label1");
  Label1->SetParent(GroupBox1);
  Label1->SetBounds(80, 28, 181, 23);
  // Members not named keep TFont's defaults, so this is Tahoma, 19 pixels high.
  Label1->SetFont(TFont{.Height = -19, .Bold = true});
  Label1->SetCaption(u"Velmora 1.1");

  Label2 = new TLabel(this);
  Label2->SetName(u"Label2");
  Label2->SetParent(GroupBox1);
  Label2->SetBounds(77, 68, 184, 13);
  Label2->SetFont(TFont{.Bold = true});
  Label2->SetCaption(u"Automation tool for  exiftool.exe");

  Label3 = new TLabel(this);
  Label3->SetName(u"Label3");
  Label3->SetParent(GroupBox1);
  Label3->SetBounds(46, 108, 141, 13);
  Label3->SetCaption(u"exiftool.exe by Phil Harvey:");

  Label4 = new TLabel(this);
  Label4->SetName(u"Label4");
  Label4->SetParent(GroupBox1);
  Label4->SetBounds(46, 164, 190, 13);
  Label4->SetCaption(u"Velmora by the Velmora developers:");

  Label5 = new TLabel(this);
  Label5->SetName(u"Label5");
  Label5->SetParent(GroupBox1);
  Label5->SetBounds(46, 127, 231, 13);
  Label5->SetFont(TFont{.Color = clBlue});
  Label5->SetCursor(TCursor::crHandPoint);
  Label5->SetCaption(kToolHomePage);
  Label5->OnClick = [this](TObject* Sender) { Label5Click(Sender); };

  Button1 = new TButton(this);
  Button1->SetName(u"Button1");
  Button1->SetParent(GroupBox1);
  Button1->SetBounds(140, 220, 75, 25);
  Button1->SetCaption(u"Close");
  Button1->TabOrder = 0;
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };

  Label6 = new TLabel(this);
  Label6->SetName(u"Label6");
  Label6->SetParent(GroupBox1);
  Label6->SetBounds(46, 186, 238, 13);
  Label6->SetFont(TFont{.Color = clBlue});
  Label6->SetCursor(TCursor::crHandPoint);
  Label6->SetCaption(kProgramHomePage);
  Label6->OnClick = [this](TObject* Sender) { Label6Click(Sender); };
}

void TForm1::Label5Click(TObject*) { OpenUrl(this, Label5->Caption()); }

void TForm1::Button1Click(TObject*) { Hide(); }

// The slash goes into the opened address only; the label shows it without one.
void TForm1::Label6Click(TObject*) { OpenUrl(this, Label6->Caption() + u"/"); }

}  // namespace ui
