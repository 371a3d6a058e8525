#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <functional>
#include <string>

#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeIssue.h"

namespace lumenvale {
namespace {

struct GreeterClient {
    std::function<std::string(const std::string&)> greet;
};

struct GreeterKey {
    using Value = GreeterClient;
    static Value testValue() {
        return {[](const std::string&) {
            reportRuntimeIssue("Unimplemented: GreeterClient.greet");
            return std::string();
        }};
    }
    static const char* name() { return "greeter"; }
};

TEST(Dependencies, TestValueReportsTheOperationAndReturnsItsPlaceholder) {
    auto values = std::make_shared<DependencyValues>(DependencyContext::test);
    DependencyScope scope(values);
    std::string result = "untouched";
    EXPECT_NONFATAL_FAILURE(result = dependency<GreeterKey>().greet("x"), "GreeterClient.greet");
    EXPECT_EQ(result, "");
}

TEST(Dependencies, ScopedOverridesNestAndEndWithTheirScope) {
    auto base = std::make_shared<DependencyValues>(DependencyContext::test);
    auto outer = withDependencies(*base, [](DependencyValues& d) {
        d.set<GreeterKey>({[](const std::string& who) { return "hello " + who; }});
    });
    auto inner = withDependencies(*outer, [](DependencyValues& d) {
        d.set<GreeterKey>({[](const std::string& who) { return "bye " + who; }});
    });
    DependencyScope outerScope(outer);
    EXPECT_EQ(dependency<GreeterKey>().greet("a"), "hello a");
    {
        DependencyScope innerScope(inner);
        EXPECT_EQ(dependency<GreeterKey>().greet("a"), "bye a");
    }
    EXPECT_EQ(dependency<GreeterKey>().greet("a"), "hello a");
}

TEST(Dependencies, LiveValueIsBuiltOncePerProcessOnFirstUse) {
    int built = 0;
    DependencyValues::registerLiveValue<GreeterKey>([&built] {
        ++built;
        return GreeterClient{[](const std::string& who) { return "live " + who; }};
    });
    DependencyValues first(DependencyContext::live);
    DependencyValues second(DependencyContext::live);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(first.get<GreeterKey>().greet("a"), "live a");
    EXPECT_EQ(second.get<GreeterKey>().greet("b"), "live b");
    EXPECT_EQ(built, 1);
}

}  // namespace
}  // namespace lumenvale
