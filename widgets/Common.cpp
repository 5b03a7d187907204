// The parts of the window-class layer that no toolkit is needed for:
// ownership, the handler dispatch, the gauge's arithmetic and the test hooks.
#include <algorithm>
#include <new>

#include "os/utf8.h"
#include "widgets/Backend.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "widgets/Testing.h"

namespace widgets {

TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
  if (owner_ != nullptr) owner_->owned_.push_back(this);
}

// Components still owned go first, while this one is still in its owner's list. Leaving that list
// here means a component deleted early by hand is not deleted a second time by its owner.
TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) std::erase(owner_->owned_, this);
}

void TComponent::SetName(std::u16string_view name) {
  // Stored before the call, because an override reads the new name back through Name().
  name_ = name;
  NameChanged();
}

void TComponent::DestroyComponents() {
  while (!owned_.empty()) delete owned_.back();  // each removes itself
}

void Dispatch(const std::function<void()>& handler, HandlerCause cause) {
  // With no application object nothing is refused and the handler runs.
  if (Application != nullptr && Application->RefusesHandlers(cause)) return;
  try {
    try {
      handler();
    } catch (const std::exception& error) {
      // Without an application there is no default error handler, so the error goes on to the
      // outer catch and its plain box.
      if (Application == nullptr) throw;
      Application->ShowException(error);
    }
  } catch (...) {
    // Not even the report could be made (or the error was of no known
    // kind): one plain box, and nothing may reach the toolkit.
    try {
      ShowErrorMessage(u"Unexpected error.");
    } catch (...) {
    }
  }
}

bool TForm::TakesDroppedPath(const std::u16string& path, bool drop) {
  bool accept = false;
  // The answer stays false when no handler is set or when Dispatch refuses the call, so a drag
  // during a run is turned down. A drop asks this again before OnDragDropPath runs.
  Dispatch([&] {
    if (OnDragOverPath) OnDragOverPath(this, path, accept);
  });
  if (accept && drop) {
    Dispatch([&] {
      if (OnDragDropPath) OnDragDropPath(this, path);
    });
  }
  return accept;
}

TApplication::Busy::Busy(TApplication& application) : application_(application) {
  // Only the outermost Busy starts afresh; a nested one must not lose a close request already
  // kept. Clearing the time keeps an earlier run's last answer from delaying this run's first.
  if (application_.busy_++ == 0) {
    application_.close_requested_ = false;
    application_.answered_ = {};
  }
}

TApplication::Busy::~Busy() { --application_.busy_; }

bool TApplication::RefusesHandlers(HandlerCause cause) const {
  // With a run on and no box up, a timer is refused; with one box up the timer runs, but a click
  // is still refused.
  return busy_ > 0 && !(cause == HandlerCause::kTimer && boxes_open_ > 0);
}

bool TApplication::HoldsCloseWhileBusy(const TForm* form) {
  if (busy_ == 0) return false;
  // The run ends the program after the file in hand; other windows stay.
  if (form == main_form_) close_requested_ = true;
  return true;
}

bool TApplication::AnswerWhileBusy() {
  const auto now = std::chrono::steady_clock::now();
  if (busy_ == 0 || now - answered_ < std::chrono::milliseconds(kAnswerMilliseconds)) return false;
  AnswerWindowSystem();
  // Read again after the work, so the pause counts from its end: an answer that starts at 0 ms and
  // takes 80 ms allows the next at 130 ms.
  answered_ = std::chrono::steady_clock::now();
  return true;
}

// The pointer is kept so that the destructor lowers the count it raised, even if Application has
// changed meanwhile.
TApplication::BoxOpen::BoxOpen() : application_(Application) {
  if (application_ != nullptr) ++application_->boxes_open_;
}

TApplication::BoxOpen::~BoxOpen() {
  if (application_ != nullptr) --application_->boxes_open_;
}

void TApplication::ShowException(const std::exception& error) {
  // The message as the error carries it, closed with a period as the class
  // library's default handler does; a failed allocation says what it means.
  std::u16string text = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                            ? u"Out of memory"
                            : os::DecodeFileName(error.what());
  // The test is by character code: a letter or digit gets a period, while a message ending in ")"
  // such as "List index out of bounds (5)" does not.
  if (!text.empty() && text.back() > u'.') text += u'.';
  ShowErrorMessage(text);
}

void TGauge::SetMinValue(int value) {
  // Taken before any field moves, so that Changed can compare old with new.
  const int old = PercentDone();
  min_ = value;
  // A minimum above the maximum takes it along, as clamp needs ordered bounds: 0..100 at 30 with a
  // new minimum of 150 becomes 150..150 at 150, and PercentDone gives 0.
  max_ = std::max(max_, min_);
  progress_ = std::clamp(progress_, min_, max_);
  Changed(old);
}

void TGauge::SetMaxValue(int value) {
  const int old = PercentDone();
  max_ = value;
  min_ = std::min(min_, max_);
  progress_ = std::clamp(progress_, min_, max_);
  Changed(old);
}

void TGauge::SetProgress(int value) {
  const int old = PercentDone();
  progress_ = std::clamp(value, min_, max_);
  Changed(old);
}

int TGauge::PercentDone() const {
  // Widened first, since neither the difference of two ints nor its hundredfold need fit an int.
  // The division drops the fraction: 2 of 0..3 gives 66.
  const long long range = static_cast<long long>(max_) - min_;
  if (range == 0) return 0;
  return static_cast<int>((static_cast<long long>(progress_) - min_) * 100 / range);
}

void ShowMessage(std::u16string_view text) {
  // Counted before the hook is asked, so timers are let through during a run under a test's box
  // too.
  const TApplication::BoxOpen open;
  if (const auto& hook = testing::MessageBoxHookOrNull())
    return hook(testing::BoxKind::kMessage, text);
  backend::ShowBox(testing::BoxKind::kMessage, text);
}

void ShowErrorMessage(std::u16string_view text) {
  const TApplication::BoxOpen open;
  if (const auto& hook = testing::MessageBoxHookOrNull())
    return hook(testing::BoxKind::kError, text);
  backend::ShowBox(testing::BoxKind::kError, text);
}

bool BrowseForFolderDialog(std::u16string_view title, std::u16string& path) {
  if (const auto& hook = testing::FolderDialogHookOrNull()) {
    const std::optional<std::u16string> answer = hook(title);
    if (!answer) return false;
    path = *answer;
    return true;
  }
  return backend::ChooseFolder(title, path);
}

void OpenUrl(TForm* owner, std::u16string_view url) {
  if (const auto& hook = testing::OpenUrlHookOrNull()) return hook(url);
  backend::OpenAddress(owner, url);
}

std::vector<TWinControl*> TWinControl::TabOrdered() const {
  std::vector<TWinControl*> ordered;
  for (TControl* child : children_) {
    // Labels and gauges are no TWinControl and are left out; TabStop is not looked at here.
    if (auto* win = dynamic_cast<TWinControl*>(child)) ordered.push_back(win);
  }
  // Stable, so children with equal TabOrder keep the order in which they were put into the parent.
  std::stable_sort(ordered.begin(), ordered.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->TabOrder < b->TabOrder;
  });
  return ordered;
}

namespace testing {
namespace {
MessageBoxHook message_box_hook;
FolderDialogHook folder_dialog_hook;
OpenUrlHook open_url_hook;
}  // namespace

// Setting an empty function removes the hook, and the backend is called again.
void SetMessageBoxHook(MessageBoxHook hook) { message_box_hook = std::move(hook); }
void SetFolderDialogHook(FolderDialogHook hook) { folder_dialog_hook = std::move(hook); }
void SetOpenUrlHook(OpenUrlHook hook) { open_url_hook = std::move(hook); }
const MessageBoxHook& MessageBoxHookOrNull() { return message_box_hook; }
const FolderDialogHook& FolderDialogHookOrNull() { return folder_dialog_hook; }
const OpenUrlHook& OpenUrlHookOrNull() { return open_url_hook; }

}  // namespace testing
}  // namespace widgets
