/*
 * Table-driven checks of formatText, which fills a printf-like pattern from a list of FormatArg
 * values. Each row gives the pattern, the arguments and the exact expected text. expectAll runs
 * every row and names the pattern on a mismatch. The rows pin down three rules: placeholders that
 * are malformed or unknown stay as written, placeholders that lack an argument stay as written,
 * and a value of the wrong kind is printed as it is.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Services/TextFormat.h"

namespace lumenvale {
namespace {

struct Case {
    const char* pattern;
    std::vector<FormatArg> args;
    const char* expected;
};

// EXPECT_EQ does not stop the loop, so every failing row is reported, each with its pattern.
void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(formatText(c.pattern, c.args), c.expected) << "pattern: " << c.pattern;
    }
}

TEST(TextFormat, FillsPlaceholdersInOrder) {
    expectAll({
        {"%@ has %d new messages", {"Mina", 3}, "Mina has 3 new messages"},
        {"Step %d of %d", {2, 3}, "Step 2 of 3"},
        {"%ld, %lld, %i, %u, %zd", {1, -2, 3, 4, 5}, "1, -2, 3, 4, 5"},
        {"%2$@ before %1$@", {"first", "second"}, "second before first"},
        {"%@", {std::string("no %d inside values")}, "no %d inside values"},
        {"", {1}, ""},
    });
}

// Widths count characters, not bytes: the two-byte é gets three spaces of padding to reach width
// 4. A sign counts toward the width, so -5 in %03d gives -05.
TEST(TextFormat, WidthZeroPaddingAndDecimals) {
    expectAll({
        {"%02d:%02d", {5, 7}, "05:07"},
        {"%02d:%02d", {125, 0}, "125:00"},
        {"%03d", {-5}, "-05"},
        {"[%5d|%-5d]", {42, 42}, "[   42|42   ]"},
        {"[%4@]", {"é"}, "[   é]"},
        {"%.1f", {12.345}, "12.3"},
        {"%.2f", {2}, "2.00"},
        {"%.0f%%", {99.6}, "100%"},
        {"%f", {1.5}, "1.500000"},
        {"%06.2f", {-1.5}, "-01.50"},
    });
}

TEST(TextFormat, PercentSignsAndTextThatIsNoPlaceholderStayAsWritten) {
    expectAll({
        {"100%%", {}, "100%"},
        {"%d%%", {50}, "50%"},
        {"50% off", {}, "50% off"},
        {"%", {}, "%"},
        {"trailing %", {1}, "trailing %"},
        {"%y %s %x", {1, 2, 3}, "%y %s %x"},
        {"%l@", {"a"}, "%l@"},
        {"%.1000f", {1.0}, "%.1000f"},
        {"%99999999999d", {1}, "%99999999999d"},
        {"%0$@", {"a"}, "%0$@"},
    });
}

TEST(TextFormat, NeverReadsPastItsArguments) {
    expectAll({
        {"%@ and %@", {"a"}, "a and %@"},
        {"%02d:%02d", {}, "%02d:%02d"},
        {"%d %@ %.1f %d", {1, "b"}, "1 b %.1f %d"},
        {"%3$@", {"a", "b"}, "%3$@"},
        {"%@%@%@%@%@%@%@%@", {}, "%@%@%@%@%@%@%@%@"},
    });
}

TEST(TextFormat, AValueOfTheWrongKindIsShownNotReinterpreted) {
    expectAll({
        {"%d seconds", {"ten"}, "ten seconds"},
        {"%@", {42}, "42"},
        {"%@", {0.5}, "0.5"},
        {"%d", {2.9}, "2"},
        {"%d", {-2.9}, "-2"},
    });
}

}  // namespace
}  // namespace lumenvale
