// The base of the window-class layer: objects, components with an owner,
// events, colours, fonts, and the exceptions the layer raises. Free of any
// toolkit type, so the Qt and Win32 backends share it.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace widgets {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char16_t& Key)>;

// A component is owned by another component, which destroys it with itself,
// the last created first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string_view name);

 protected:
  // A backend names its toolkit object after the component.
  virtual void NameChanged() {}
  // Destroys the owned components now, the last created first; a window
  // calls it while it is still whole.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::u16string name_;
  std::vector<TComponent*> owned_;
};

// Colours as the class library numbers them: 0x00BBGGRR for plain colours,
// 0xFF0000nn for the system's colours.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;

struct TFont {
  std::u16string Name = u"Tahoma";
  int Height = -11;  // negative: the character height in pixels
  bool Bold = false;
  bool Underline = false;
  TColor Color = clWindowText;
};

// Raised by a list asked for an index it does not have.
class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// What asked for a handler: a timer, or anything else (input, a message
// another program sent or posted, an assistive tool's action).
enum class HandlerCause { kTimer, kOther };

// Runs an event handler, unless the application refuses it for now (see
// TApplication::Busy): then it is dropped, not kept for later. What the
// handler throws is shown by the application's default error handler and
// goes no further: it never crosses into the toolkit.
void Dispatch(const std::function<void()>& handler, HandlerCause cause = HandlerCause::kOther);

}  // namespace widgets
