// The About window: the program, what it is for, credits and two links.
#pragma once

#include "widgets/Forms.h"

namespace ui {

inline constexpr char16_t kToolHomePage[] = u"https://exiftool.org";
inline constexpr char16_t kProgramHomePage[] = u"https://velmora.example.org";

class TForm1 : public widgets::TForm {
 public:
  explicit TForm1(widgets::TComponent* Owner);

  widgets::TGroupBox* GroupBox1;
  widgets::TLabel* Label1;
  widgets::TLabel* Label2;
  widgets::TLabel* Label3;
  widgets::TLabel* Label4;
  widgets::TLabel* Label5;
  widgets::TButton* Button1;
  widgets::TLabel* Label6;

  void Label5Click(widgets::TObject* Sender);
  void Button1Click(widgets::TObject* Sender);
  void Label6Click(widgets::TObject* Sender);
};

extern TForm1* Form1;

}  // namespace ui
