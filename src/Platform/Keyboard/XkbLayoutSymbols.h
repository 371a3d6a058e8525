#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xkb_context;
struct xkb_keymap;

namespace lumenvale {

// Which character each key of the keyboard layout in use types, read from the X server over the
// application's own connection. The keymap is fetched at the first question and again after the server
// says it changed (a new layout loaded with setxkbmap, another keyboard); the layout group in use (us,ru
// switched by a shortcut) is asked at every question. Main thread only.
class XkbLayoutSymbols final : public QAbstractNativeEventFilter {
public:
    // On the application's X connection; none on another platform or without XKB.
    static std::shared_ptr<XkbLayoutSymbols> forApplication();

    explicit XkbLayoutSymbols(xcb_connection_t* connection);
    ~XkbLayoutSymbols() override;
    XkbLayoutSymbols(const XkbLayoutSymbols&) = delete;
    XkbLayoutSymbols& operator=(const XkbLayoutSymbols&) = delete;

    bool isAvailable() const { return firstEvent_ != 0; }

    // What the key at this X keycode types without modifiers, as KeyboardLayoutClient.keySymbol says.
    std::optional<std::string> keySymbol(std::uint8_t keycode);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool loadKeymap();

    struct ContextDeleter {
        void operator()(xkb_context* context) const;
    };
    struct KeymapDeleter {
        void operator()(xkb_keymap* keymap) const;
    };

    xcb_connection_t* connection_;
    std::uint8_t firstEvent_ = 0;
    std::int32_t device_ = -1;
    std::unique_ptr<xkb_context, ContextDeleter> context_;
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap_;
};

}  // namespace lumenvale
