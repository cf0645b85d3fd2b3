#include "platform/platform.h"

namespace tavrel::platform {

namespace {

class NullBackend final : public Backend {
  public:
    std::string name() const override { return "null"; }
    WindowHandle foreground_window() override { return 0; }
    std::optional<std::string> window_title(WindowHandle) override { return std::nullopt; }
    std::vector<std::string> window_classes(WindowHandle) override { return {}; }
    bool is_own_window(WindowHandle) override { return false; }
    void set_own_windows(std::vector<WindowHandle>) override {}
    WindowHandle find_window_by_title(const std::string&) override { return 0; }
    bool restore_and_focus(WindowHandle) override { return false; }
    void type_text(WindowHandle, const std::u32string& text, std::chrono::milliseconds) override {
        if (text.empty())
            return;
        throw TypingError("typing into other programs is not supported on this display system");
    }
    void set_fail_safe(bool) override {}
};

}  // namespace

std::unique_ptr<Backend> make_null_backend() {
    return std::make_unique<NullBackend>();
}

}  // namespace tavrel::platform
