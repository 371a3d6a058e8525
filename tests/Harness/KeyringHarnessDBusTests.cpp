// libsecret pulls in GIO, whose headers use "signals" as a field name: no Qt header in this file.
#include <libsecret/secret.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

const SecretSchema* harnessSchema() {
    static const SecretSchema schema = {
        "com.lumenvale.test",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &schema;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string takeMessage(GError*& error) {
    std::string message = error ? error->message : "no error reported";
    g_clear_error(&error);
    return message;
}

TEST(KeyringHarness, KeepsSecretsInTheFixturesOwnKeyring) {
    const std::string fixtureDir = env("LUMENVALE_TEST_FIXTURE_DIR");
    ASSERT_FALSE(fixtureDir.empty());
    ASSERT_TRUE(env("DBUS_SESSION_BUS_ADDRESS").starts_with("unix:path=" + fixtureDir + "/"))
        << "the session bus is not the fixture's";

    // Never a real credential, and never printed: failures below say only that it differs.
    constexpr std::string_view probe = "harness-probe-not-a-credential";
    const std::string account = "harness-" + std::to_string(::getpid());

    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(harnessSchema(), SECRET_COLLECTION_DEFAULT, "Lumenvale harness probe",
                                   probe.data(), nullptr, &error, "account", account.c_str(), nullptr);
    ASSERT_TRUE(stored) << takeMessage(error);

    gchar* found =
        secret_password_lookup_sync(harnessSchema(), nullptr, &error, "account", account.c_str(), nullptr);
    ASSERT_EQ(error, nullptr) << takeMessage(error);
    ASSERT_NE(found, nullptr) << "nothing found under the account just stored";
    const bool same = probe == found;
    secret_password_free(found);
    EXPECT_TRUE(same) << "the secret read back differs from the one stored";

    // The daemon writes the item to the login keyring under the fixture's data home.
    const std::filesystem::path keyring =
        std::filesystem::path(env("XDG_DATA_HOME")) / "keyrings" / "login.keyring";
    EXPECT_TRUE(keyring.string().starts_with(fixtureDir + "/"));
    EXPECT_TRUE(std::filesystem::exists(keyring)) << keyring;
}

}  // namespace
