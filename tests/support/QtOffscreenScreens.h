#pragma once

#include <string>

namespace lumenvale::testing {

// The screens Qt's offscreen platform gives the tests of one suite, in the JSON of its configuration file
// ({"screens": [{"width": …, "height": …, "logicalDpi": …, …}]}). Declared at namespace scope in the test
// file; the widget tests' main reads it before it makes the application, which it can because every test
// case runs in a process of its own.
struct OffscreenScreens {
    OffscreenScreens(const char* suite, const char* configuration);
};

// Points the offscreen platform at the screens of the suite that --gtest_filter selects, if it declared any.
void useOffscreenScreensOfTheSelectedSuite();

}  // namespace lumenvale::testing
