#include "platform/platform.h"

namespace tavrel::platform {

#if defined(_WIN32)
std::unique_ptr<Backend> make_win32_backend();
#elif defined(TAVREL_HAVE_X11)
std::unique_ptr<Backend> make_x11_backend();  // nullptr when no display can be opened
#endif

std::unique_ptr<Backend> make_backend(const std::string& qt_platform_name) {
#if defined(_WIN32)
    if (qt_platform_name == "windows")
        return make_win32_backend();
#elif defined(TAVREL_HAVE_X11)
    if (qt_platform_name == "xcb") {
        if (auto b = make_x11_backend())
            return b;
    }
#endif
    (void)qt_platform_name;
    return make_null_backend();
}

}  // namespace tavrel::platform
