#pragma once

// What an X client of our own reads back from the display the program paints on, for the x11 drivers and
// the benchmarks that time the lock screen.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

#include "Models/CodableColor.h"

namespace lumenvale::onx11 {

// Whether the pixel at (x, y) of `root` shows `color`, give or take 2 of 255 per channel for rounding.
inline bool pixelShows(xcb_connection_t* connection, xcb_window_t root, int x, int y,
                       const CodableColor& color) {
    auto* image = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr);
    bool match = false;
    if (image && xcb_get_image_data_length(image) >= 3) {
        const std::uint8_t* pixel = xcb_get_image_data(image);
        const auto near = [](int value, double component) {
            return std::abs(value - static_cast<int>(component * 255 + 0.5)) <= 2;
        };
        match = near(pixel[2], color.red) && near(pixel[1], color.green) && near(pixel[0], color.blue);
    }
    std::free(image);
    return match;
}

// Checks `condition` every 200 µs until it holds or `limit` passes, without running an event loop: the
// time it returns at is that of what another process did, not that of our own events.
inline bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

}  // namespace lumenvale::onx11
