// Typing through the virtual keyboard. Each character has a key of its own on our keyboard
// map (wayland_keymap.h), so every key is one press and release with no modifier. Before each
// key the compositor is asked for all it has to say (one round trip) and the key is sent only
// while the target is the one activated toplevel.
//
// The compositor keeps the modifier state of each keyboard apart and gives the focused window
// that of the keyboard that sent the key: ours sends none, so an Alt or Ctrl the user still
// holds on the real keyboard cannot turn our keys into shortcuts of the target. No client can
// see the real keyboard's state (or the pointer, for the corner fail-safe) without a window of
// its own in front; moving the focus away stops a run instead.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/wayland/wayland_backend.h"
#include "platform/wayland/wayland_keymap.h"

namespace tavrel::platform::wayland {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t KEY_RELEASED = 0;
constexpr std::uint32_t KEY_PRESSED = 1;
constexpr std::uint32_t KEYMAP_FORMAT_XKB_V1 = 1;
// XKB keycodes are evdev codes plus 8; the virtual keyboard speaks evdev codes.
constexpr std::uint32_t EVDEV_OFFSET = 8;

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void WaylandBackend::upload_keymap(const std::string& text) {
    const int fd = memfd_create("tavrel-keymap", MFD_CLOEXEC);
    if (fd < 0)
        throw TypingError("Typing failed: no memory for the keyboard map");
    const bool written = write_all(fd, text.data(), text.size());
    if (written)
        keyboard_keymap(keyboard_, KEYMAP_FORMAT_XKB_V1, fd,
                        static_cast<std::uint32_t>(text.size()));
    close(fd);  // the request carries a copy of the descriptor
    if (!written)
        throw TypingError("Typing failed: the keyboard map could not be written");
    wl_display_flush(display_);
}

void WaylandBackend::send_key(std::uint32_t evdev_code) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    const auto time = static_cast<std::uint32_t>(ms.count());
    keyboard_key(keyboard_, time, evdev_code, KEY_PRESSED);
    keyboard_key(keyboard_, time, evdev_code, KEY_RELEASED);
    wl_display_flush(display_);
}

// A run through the virtual keyboard: the characters, and how many were sent.
class WaylandTypingSession final : public TypingSession {
  public:
    WaylandTypingSession(WaylandBackend& backend, WindowHandle target, std::u32string chars)
        : b_(backend), target_(target), chars_(std::move(chars)) {}

    void begin() {
        key_for(0);
        // No modifiers on our keyboard, whatever a previous run left.
        keyboard_modifiers(b_.keyboard_, 0, 0, 0, 0);
    }

    // The last keys have reached the compositor when the run is over.
    ~WaylandTypingSession() override {
        if (typed_ > 0 && !b_.broken())
            b_.sync();
    }

    std::size_t total() const override { return chars_.size(); }
    std::size_t typed() const override { return typed_; }

    void step() override {
        if (over_ || done())
            return;
        const std::size_t i = typed_;
        over_ = true;  // until the key has gone out
        const std::uint32_t code = key_for(i);
        if (!b_.sync())
            throw lost(i);
        if (!b_.target_is_active(target_)) {
            if (i == 0)
                throw TargetNotFocusedError();
            throw FocusMovedError(i, chars_.size());
        }
        b_.send_key(code - EVDEV_OFFSET);
        b_.keymap_->note_press(code, Clock::now());
        over_ = false;
        ++typed_;
    }

  private:
    TypingError lost(std::size_t typed) const {
        return TypingError("Typing stopped: the Wayland compositor did not answer after " +
                           std::to_string(typed) + " of " + std::to_string(chars_.size()) +
                           " characters");
    }

    // The key for chars_[i]; a new map first when it has none, which the compositor must have
    // taken before the key is sent.
    std::uint32_t key_for(std::size_t i) {
        if (auto code = b_.keymap_->code_of(chars_[i]))
            return *code;
        const auto not_before = b_.keymap_->make_room(chars_, i);
        if (not_before)
            std::this_thread::sleep_until(*not_before);
        try {
            b_.upload_keymap(b_.keymap_->text());
        } catch (const TypingError&) {
            throw;
        } catch (const std::exception& e) {
            // The keyboard map is built by libxkbcommon through Keymap, which throws; the run
            // reports every failure as a TypingError.
            throw TypingError(std::string("Typing failed: ") + e.what());
        }
        if (!b_.sync())
            throw lost(i);
        return *b_.keymap_->code_of(chars_[i]);
    }

    WaylandBackend& b_;
    const WindowHandle target_;
    const std::u32string chars_;
    std::size_t typed_ = 0;
    bool over_ = false;
};

std::unique_ptr<TypingSession> WaylandBackend::begin_typing(WindowHandle target,
                                                            const std::u32string& text) {
    (void)fail_safe_;
    std::u32string chars = typed_characters(text);
    if (chars.empty())
        return std::make_unique<EmptyTypingSession>();
    if (broken() || list_finished_ || seat_gone_)
        throw TypingError("Typing failed: the connection to the Wayland compositor is gone");
    auto session = std::make_unique<WaylandTypingSession>(*this, target, std::move(chars));
    session->begin();
    return session;
}

}  // namespace tavrel::platform::wayland
