#include <cstdlib>

#include "platform/platform.h"

namespace tavrel::platform {

#if defined(_WIN32)
std::unique_ptr<Backend> make_win32_backend();
#else
#if defined(TAVREL_HAVE_X11)
std::unique_ptr<Backend> make_x11_backend();  // nullptr when no display can be opened
#endif
#if defined(TAVREL_HAVE_WAYLAND)
// nullptr when there is no compositor, or (with `missing` set) one without what typing needs.
std::unique_ptr<Backend> make_wayland_backend(std::string* missing);
#endif
#endif

std::unique_ptr<Backend> make_backend(const std::string& qt_platform_name) {
#if defined(_WIN32)
    if (qt_platform_name == "windows")
        return make_win32_backend();
#else
    std::string wayland_missing;
#if defined(TAVREL_HAVE_WAYLAND)
    // Our own connection to the compositor sees native and XWayland windows alike, whichever
    // of the two our windows use.
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    if (wayland_display && *wayland_display) {
        if (auto b = make_wayland_backend(&wayland_missing))
            return b;
    }
#endif
#if defined(TAVREL_HAVE_X11)
    // On XWayland this reaches the other XWayland windows only.
    if (qt_platform_name == "xcb") {
        if (auto b = make_x11_backend())
            return b;
    }
#endif
    if (!wayland_missing.empty())
        return make_null_backend(wayland_unavailable_message(wayland_missing));
#endif
    (void)qt_platform_name;
    return make_null_backend();
}

}  // namespace tavrel::platform
