// The main window under an X server, with this test as its window
// manager: during a run it answers the manager's pings.
#include <xcb/xcb.h>

#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/gui/GuiFixture.h"

using namespace gui_testing;
using testing_support::PhotoBytes;
using testing_support::U;

namespace {

// A connection of its own to the X server, as a window manager has.
class WindowManager {
 public:
  WindowManager() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = Atom("WM_PROTOCOLS");
    ping_ = Atom("_NET_WM_PING");
    // A client answers a ping on the root window, to those who watch its
    // structure (Qt) or redirect it (the manager).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~WindowManager() { xcb_disconnect(connection_); }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  void Ping(xcb_window_t window, uint32_t serial) { Send(window, ping_, serial); }

  // Whether the answer to ping `serial` comes within `seconds`.
  bool Answered(xcb_window_t window, uint32_t serial, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (event == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      bool answer = false;
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        answer = message->type == protocols_ && message->data.data32[0] == ping_ &&
                 message->data.data32[1] == serial && message->data.data32[2] == window;
      }
      std::free(event);
      if (answer) return true;
    }
    return false;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  void Send(xcb_window_t window, xcb_atom_t protocol, uint32_t time) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols_;
    message.data.data32[0] = protocol;
    message.data.data32[1] = time;
    message.data.data32[2] = window;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_atom_t protocols_ = 0, ping_ = 0;
};

// Pings sent while the tool works on a slow photo are answered while it
// still works, not once the run is over.
TEST_F(GuiTest, PingsAreAnsweredDuringARun) {
  dir_.Write("photos/a.jpg", PhotoBytes(500, 'a'));
  const testing_support::ScopedEnv slow("VELMORA_FAKE_DELAY_MS", "2500");
  TypeInto(form().Edit1, U(dir_ / "photos"));
  const auto window = static_cast<xcb_window_t>(Q(&form())->winId());
  std::atomic<bool> run_over = false;
  int answered_during_the_run = 0;
  std::thread manager([&] {
    WindowManager wm;
    while (tool_.Calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (uint32_t serial = 1; serial <= 3; ++serial) {
      wm.Ping(window, serial);
      if (wm.Answered(window, serial, 5) && !run_over) ++answered_during_the_run;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  Click(form().Button2);
  run_over = true;
  manager.join();
  EXPECT_EQ(answered_during_the_run, 3);
  EXPECT_EQ(boxes_, std::vector<Box>{Message(u"Work done!")});
}

}  // namespace
