#pragma once
// Xlib's default error handler ends the process; windows of other programs vanish at any time, so
// the backend's connection swallows errors and lets calls ask whether one of theirs failed.

#include <X11/Xlib.h>

namespace tavrel::platform::x11 {

// Registers a display whose errors are swallowed (installs the handler on first use).
void install_error_trap(Display* display);
void remove_error_trap(Display* display);

// Tells whether a request sent on the display since construction failed.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    // Waits for the server to answer every request so far (one round trip).
    bool failed();

  private:
    Display* display_;
    unsigned long first_serial_;
};

}  // namespace tavrel::platform::x11
