#include "platform/platform.h"

namespace tavrel::platform {

namespace {

class NullBackend final : public Backend {
  public:
    explicit NullBackend(std::string reason) : reason_(std::move(reason)) {}
    std::string name() const override { return "null"; }
    WindowHandle foreground_window() override { return 0; }
    std::optional<std::string> window_title(WindowHandle) override { return std::nullopt; }
    std::vector<std::string> window_classes(WindowHandle) override { return {}; }
    bool is_own_window(WindowHandle) override { return false; }
    void set_own_windows(std::vector<WindowHandle>) override {}
    WindowHandle find_window_by_title(const std::string&) override { return 0; }
    bool restore_and_focus(WindowHandle) override { return false; }
    std::unique_ptr<TypingSession> begin_typing(WindowHandle, const std::u32string& text) override {
        if (text.empty())
            return std::make_unique<EmptyTypingSession>();
        if (!reason_.empty())
            throw TypingError(reason_);
        throw TypingError("typing into other programs is not supported on this display system");
    }
    void set_fail_safe(bool) override {}
    std::string typing_unavailable_reason() const override { return reason_; }

  private:
    std::string reason_;
};

}  // namespace

std::unique_ptr<Backend> make_null_backend(std::string unavailable_reason) {
    return std::make_unique<NullBackend>(std::move(unavailable_reason));
}

std::string wayland_unavailable_message(const std::string& missing) {
    return "Auto-paste is not available on this Wayland desktop: the compositor lacks " + missing +
           ". Copy Only snippets still work.";
}

}  // namespace tavrel::platform
