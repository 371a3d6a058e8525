/*
 * Checks which X11 session descriptions `canProtectSession` accepts. Each case starts from a
 * baseline plain X.Org session, changes one fact, and expects whether protection remains possible.
 * A missing session type alone still counts as plain X11; any Wayland sign, a non-xcb platform or
 * a missing connection rules protection out. A second test reads the live process's facts, which
 * cannot qualify without a GUI application.
 */
#include <gtest/gtest.h>

#include "Platform/X11/X11Session.h"

namespace lumenvale {
namespace {

// The baseline every case starts from; alone it must be protectable.
X11SessionFacts plainX11() {
    X11SessionFacts facts;
    facts.sessionType = QStringLiteral("x11");
    facts.platformName = QStringLiteral("xcb");
    facts.hasConnection = true;
    facts.serverVendor = QStringLiteral("The X.Org Foundation");
    return facts;
}

TEST(InputCaptureSession, OnlyAPlainX11SessionCanBeProtected) {
    struct Case {
        const char* name;
        void (*change)(X11SessionFacts&);
        bool protectable;
    };
    const Case cases[] = {
        {"plain X11", [](X11SessionFacts&) {}, true},
        {"no session type (startx)", [](X11SessionFacts& f) { f.sessionType.clear(); }, true},
        {"Wayland session", [](X11SessionFacts& f) { f.sessionType = QStringLiteral("wayland"); }, false},
        {"Wayland display set", [](X11SessionFacts& f) { f.waylandDisplay = QStringLiteral("wayland-0"); },
         false},
        {"XWayland extension", [](X11SessionFacts& f) { f.hasXWaylandExtension = true; }, false},
        {"XWayland vendor", [](X11SessionFacts& f) { f.serverVendor = QStringLiteral("XWayland server"); },
         false},
        {"offscreen platform", [](X11SessionFacts& f) { f.platformName = QStringLiteral("offscreen"); },
         false},
        {"no display", [](X11SessionFacts& f) { f.hasConnection = false; }, false},
    };
    // Each case gets a fresh copy of the baseline, so changes never pile up, and SCOPED_TRACE
    // names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11SessionFacts facts = plainX11();
        c.change(facts);
        EXPECT_EQ(canProtectSession(facts), c.protectable);
    }
}

TEST(InputCaptureSession, WithoutAGuiApplicationThereIsNothingToProtect) {
    // The test binary has no GUI application, so the facts read from the process must not qualify.
    EXPECT_FALSE(canProtectSession(currentX11SessionFacts()));
}

}  // namespace
}  // namespace lumenvale
