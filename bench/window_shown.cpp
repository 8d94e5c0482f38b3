// window-shown: waits for a top-level window whose title starts with PREFIX to be mapped and
// prints the time it was, in milliseconds since the epoch. Event-driven (one X connection, no
// polling), so that measuring a program's start does not take the processor from it.
//
// usage: window-shown PREFIX TIMEOUT_MS   (prints "ready" once it listens; exits 1 on time-out)

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Title(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_get_property_cookie_t cookie = xcb_get_property(
      connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  if (!reply) return {};
  return {static_cast<const char*>(xcb_get_property_value(reply.get())),
          static_cast<size_t>(xcb_get_property_value_length(reply.get()))};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window-shown PREFIX TIMEOUT_MS\n");
    return 64;
  }
  const std::string_view prefix = argv[1];
  const long long deadline = NowMs() + std::atoll(argv[2]);
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
  std::printf("ready\n");
  std::fflush(stdout);
  pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (NowMs() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
      const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
      std::free(event);
      if (mapped && Title(connection, window).starts_with(prefix)) {
        std::printf("%lld\n", NowMs());
        return 0;
      }
    }
    if (xcb_connection_has_error(connection)) return 2;
    poll(&watched, 1, 50);
  }
  return 1;
}
