#pragma once

// Checks of credentials in the fake keyring and in fields that name the account and the lengths, never
// the values: a failing test must not print what stands for a user's PIN or password.

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace lumenvale::testing {

inline ::testing::AssertionResult sameCredential(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "a credential of " << actual.size() << " bytes differs from the "
                                         << expected.size() << "-byte one expected";
}

inline ::testing::AssertionResult storesExactly(const std::map<std::string, std::string>& items,
                                                const std::map<std::string, std::string>& expected) {
    for (const auto& [account, value] : expected) {
        const auto found = items.find(account);
        if (found == items.end()) {
            return ::testing::AssertionFailure() << "nothing stored under \"" << account << "\"";
        }
        if (auto same = sameCredential(found->second, value); !same) {
            return ::testing::AssertionFailure() << "under \"" << account << "\": " << same.message();
        }
    }
    for (const auto& [account, value] : items) {
        if (!expected.count(account)) {
            return ::testing::AssertionFailure() << "an unexpected item under \"" << account << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace lumenvale::testing
