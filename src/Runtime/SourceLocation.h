#pragma once

namespace lumenvale {

// Where a call was written, taken as a default argument. (The compiler's <source_location> is not
// available with every toolchain we build with; these builtins are.)
struct SourceLocation {
    const char* file = "";
    int line = 0;

    static constexpr SourceLocation current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return SourceLocation{file, line};
    }
};

}  // namespace lumenvale
