// libsecret pulls in GIO, whose headers use "signals" as a field name: no Qt header in this file.
#include <libsecret/secret.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/SecretService/LiveKeychainClient.h"
#include "Platform/SecretService/SecretStatus.h"
#include "Runtime/ManualExecutor.h"
#include "Runtime/Spawn.h"
#include "support/HandOver.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

namespace lumenvale {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using GetResult = Result<std::optional<std::string>, KeychainError>;
using VoidResult = Result<void, KeychainError>;
using StoredResult = Result<bool, KeychainError>;

// The account the parameterized case seeds with a stale item; validateAccess is expected to remove
// it when the keyring is unlocked and leave it when the keyring is locked.
constexpr const char* kTestAccount = "__lumenvale_keychain_test__";

// The items the app stores: what another version of the app, or a migration, must find.
const SecretSchema* credentialSchema() {
    // Static, so the returned pointer stays valid for every libsecret call in every case. The
    // null-named attribute marks the end of the list. Because SECRET_SCHEMA_NONE leaves name
    // matching on, libsecret stores the schema name with each item and matches it on every search.
    static const SecretSchema schema = {
        "com.lumenvale.Credential",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Another program's schema with the same attribute names.
const SecretSchema* otherSchema() {
    // Differs from credentialSchema only in its name, so its items carry the same service and
    // account values but a different schema name, and searches under credentialSchema do not match
    // them.
    static const SecretSchema schema = {
        "org.example.OtherApp",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Takes the pointer by reference so it can copy the text and then clear the GError, leaving the
// caller's pointer null; a null error still yields readable text for the assertion message.
std::string takeMessage(GError*& error) {
    std::string message = error != nullptr ? error->message : "no error reported";
    g_clear_error(&error);
    return message;
}

// Returns a new reference to libsecret's shared service object with a session open, so every
// caller unrefs it when done.
SecretService* service() {
    GError* error = nullptr;
    SecretService* shared = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    EXPECT_NE(shared, nullptr) << takeMessage(error);
    return shared;
}

// Stores raw bytes under our attributes, as another writer of the keyring could.
void storeRaw(const SecretSchema* schema, const std::string& account, std::string_view bytes) {
    // The service value is KeychainClient::service for both schemas, so only the schema name
    // stored in the attributes tells the client's items from the other schema's items.
    GHashTable* attributes = secret_attributes_build(schema, "service", KeychainClient::service, "account",
                                                     account.c_str(), nullptr);
    // The length is passed explicitly, so bytes that are not valid UTF-8 reach the keyring
    // unchanged.
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
    GError* error = nullptr;
    SecretService* shared = service();
    // Stores into the default collection, the same one lockKeyring locks; everything is released
    // before the assertion, so a failed store leaks nothing.
    const gboolean stored = secret_service_store_sync(shared, schema, attributes, SECRET_COLLECTION_DEFAULT,
                                                      "seeded by the test", value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    g_object_unref(shared);
    ASSERT_TRUE(stored) << takeMessage(error);
}

// The object paths of the account's items, locked or not.
std::vector<std::string> itemPaths(const SecretSchema* schema, const std::string& account) {
    GHashTable* attributes = secret_attributes_build(schema, "service", KeychainClient::service, "account",
                                                     account.c_str(), nullptr);
    GError* error = nullptr;
    SecretService* shared = service();
    // SECRET_SEARCH_ALL returns every match rather than only the first. Without the unlock or load
    // flags, no prompt appears and no secret is read, so this also counts items while the keyring
    // is locked.
    GList* items = secret_service_search_sync(shared, schema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    EXPECT_EQ(error, nullptr) << takeMessage(error);
    std::vector<std::string> paths;
    for (GList* node = items; node != nullptr; node = node->next) {
        // Object paths identify items on the bus, so comparing lists taken before and after a save
        // tells an update in place from a delete followed by an add.
        paths.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(node->data)));
    }
    // The list holds one reference per item, and both the references and the list are released
    // here.
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(shared);
    return paths;
}

// Counts only items that match both attributes and the schema's name, so items stored under the
// other schema are not counted.
int itemCount(const SecretSchema* schema, const std::string& account) {
    return static_cast<int>(itemPaths(schema, account).size());
}

// Resolves the default alias without loading the collection's items; the caller owns the returned
// reference.
SecretCollection* defaultCollection(SecretService* shared) {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(shared, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    EXPECT_NE(collection, nullptr) << takeMessage(error);
    return collection;
}

// Service.Lock on the default collection, as the desktop does when the session locks the keyring.
void lockKeyring() {
    SecretService* shared = service();
    SecretCollection* collection = defaultCollection(shared);
    GList* objects = g_list_append(nullptr, collection);
    GError* error = nullptr;
    // Returns how many objects were locked; exactly one is expected because the list holds only
    // the default collection.
    const int locked = secret_service_lock_sync(shared, objects, nullptr, nullptr, &error);
    // Frees only the list cells; the collection's reference is dropped on the next line.
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(shared);
    ASSERT_EQ(locked, 1) << takeMessage(error);
}

// Unlocks the login keyring with its password ("pw", set by the fixture) without a prompt, through
// gnome-keyring's own interface: the test's stand-in for the user typing the password.
void unlockKeyring() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << takeMessage(error);
    // Opens a plain session with an empty input; its object path is needed to wrap the password as
    // a secret.
    GVariant* opened = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(opened, nullptr) << takeMessage(error);
    GVariant* output = nullptr;
    const char* session = nullptr;
    // The &o format borrows the path string from opened, so opened is released only after the
    // unlock call has used it.
    g_variant_get(opened, "(v&o)", &output, &session);
    // Builds the secret struct from the session path, empty parameters, the two password bytes
    // with no terminator, and a content type.
    GVariant* master =
        g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "pw", 2, 1), "text/plain");
    // Unlocks the collection at the login path directly, so no prompt appears; a failure here is
    // only an EXPECT, so the variants and the bus are still released.
    GVariant* unlocked = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", master), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_NE(unlocked, nullptr) << takeMessage(error);
    if (unlocked != nullptr) {
        g_variant_unref(unlocked);
    }
    g_variant_unref(output);
    g_variant_unref(opened);
    g_object_unref(bus);
}

// Every item of the keyring, of any program, asked of the service afresh.
GList* everyItem(SecretService* shared) {
    // An empty table places no condition on attributes, and the null schema adds no name match, so
    // items of every program are returned.
    GHashTable* anything = g_hash_table_new(g_str_hash, g_str_equal);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(shared, nullptr, anything, SECRET_SEARCH_ALL, nullptr, &error);
    EXPECT_EQ(error, nullptr) << takeMessage(error);
    g_hash_table_unref(anything);
    return items;
}

// Deletes every item of the keyring, unlocking it first when a case left it locked.
void emptyKeyring() {
    // Asked of the service itself: the collection's cached state may not have heard of a lock yet.
    unlockKeyring();
    SecretService* shared = service();
    // Deletes everything found, including the other schema's items, so no case sees what an
    // earlier case seeded.
    GList* items = everyItem(shared);
    for (GList* node = items; node != nullptr; node = node->next) {
        GError* error = nullptr;
        EXPECT_TRUE(secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &error)) << takeMessage(error);
    }
    g_list_free_full(items, g_object_unref);
    // Searches again instead of trusting the deletions, so an item that survived is reported as a
    // failure.
    GList* left = everyItem(shared);
    EXPECT_EQ(g_list_length(left), 0u) << "the keyring could not be emptied";
    g_list_free_full(left, g_object_unref);
    g_object_unref(shared);
}

// Runs a client call to its end: the background thread posts back to the manual executor.
template <class T>
T run(Task<T> task) {
    // A fresh executor per call. The callback writes into result on this frame, so the executor
    // must run until idle before result is read.
    auto executor = std::make_shared<ManualExecutor>();
    std::optional<T> result;
    TaskHandle handle = spawn(executor, testing::handOver(std::move(task)),
                              [&](T value) { result.emplace(std::move(value)); });
    EXPECT_TRUE(executor->runUntilIdle(60s)) << "the call did not finish";
    // Without a value there is nothing of type T to return, so the process aborts after recording
    // the failure rather than inventing one.
    if (!result) {
        ADD_FAILURE() << "no result";
        std::abort();
    }
    return std::move(*result);
}

// Expected getString values: absent is a success holding no string and found a success holding the
// text, so found("") and absent() differ.
GetResult absent() {
    return std::optional<std::string>();
}
GetResult found(std::string text) {
    return std::optional<std::string>(std::move(text));
}
// Builds an expected failure of result type R; the invalidData case expects status 0.
template <class R>
R failed(KeychainError::Kind kind, std::int32_t status) {
    return R::failure(KeychainError{kind, status});
}

// Each case starts from an empty keyring, whichever cases ran before it in the same process.
class KeychainLive : public ::testing::Test {
protected:
    // Empties the keyring before each case; the case stops if emptying it hits a fatal failure.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(emptyKeyring()); }

    // Each case gets its own client and log capture, and several cases compare the captured lines
    // exactly.
    KeychainClient keychain = makeLiveKeychainClient(10s);
    LogCapture logs;
};

// Checks that a second save reuses the first item's object path, that every read agrees, and that
// deletion removes the item with nothing logged.
TEST_F(KeychainLive, SavingTwiceLeavesOneItemWithTheSecondValue) {
    ASSERT_EQ(run(keychain.setString("pin", "1234")), VoidResult::success());
    EXPECT_EQ(run(keychain.getString("pin")), found("1234"));
    const auto first = itemPaths(credentialSchema(), "pin");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(run(keychain.setString("pin", "567890")), VoidResult::success());

    // Replaced in place, not deleted and added again: a save that fails half-way cannot lose the PIN.
    EXPECT_EQ(itemPaths(credentialSchema(), "pin"), first);
    EXPECT_EQ(run(keychain.getString("pin")), found("567890"));
    // prefetch yields a plain optional, not a Result, so errors in later cases show as nullopt.
    EXPECT_EQ(run(keychain.prefetch("pin")), std::optional<std::string>("567890"));
    EXPECT_TRUE(run(keychain.exists("pin")));
    // existsSync answers without the executor, so it is called directly rather than through run.
    EXPECT_TRUE(keychain.existsSync("pin"));
    EXPECT_EQ(run(keychain.isStored("pin")), StoredResult(true));
    // Accounts are separate items.
    EXPECT_EQ(run(keychain.getString("password")), absent());

    ASSERT_EQ(run(keychain.deleteItem("pin")), VoidResult::success());
    EXPECT_EQ(itemCount(credentialSchema(), "pin"), 0);
    EXPECT_EQ(run(keychain.getString("pin")), absent());
    // A sequence of successful calls writes no log line.
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

// Not finding an item is not an error: each query reports it as a success, and deleting a missing
// item succeeds.
TEST_F(KeychainLive, AKeyNeverSavedIsAbsentAndDeletesFine) {
    EXPECT_EQ(run(keychain.getString("password")), absent());
    EXPECT_EQ(run(keychain.prefetch("password")), std::nullopt);
    EXPECT_FALSE(run(keychain.exists("password")));
    EXPECT_FALSE(keychain.existsSync("password"));
    EXPECT_EQ(run(keychain.isStored("password")), StoredResult(false));
    EXPECT_EQ(run(keychain.deleteItem("password")), VoidResult::success());
}

TEST_F(KeychainLive, AnEmptyValueReadsBackEmptyNotAbsent) {
    // A zero-length secret must read back as found(""), never as absent.
    ASSERT_EQ(run(keychain.setString("password", "")), VoidResult::success());
    EXPECT_EQ(run(keychain.getString("password")), found(""));
    EXPECT_EQ(run(keychain.prefetch("password")), std::optional<std::string>(""));
    EXPECT_TRUE(run(keychain.exists("password")));
}

TEST_F(KeychainLive, NonUtf8BytesAreInvalidDataButTheItemExists) {
    storeRaw(credentialSchema(), "pin", std::string_view("12\xff\xfe", 4));
    // getString reports invalidData with status 0, while prefetch hides the failure as nullopt.
    EXPECT_EQ(run(keychain.getString("pin")), (failed<GetResult>(KeychainError::Kind::invalidData, 0)));
    EXPECT_EQ(run(keychain.prefetch("pin")), std::nullopt);
    EXPECT_TRUE(run(keychain.exists("pin")));
    // Asked without loading the secret, which would not decode.
    EXPECT_EQ(run(keychain.isStored("pin")), StoredResult(true));
    EXPECT_EQ(itemCount(credentialSchema(), "pin"), 1) << "a read must not remove the item";
}

TEST_F(KeychainLive, ItemsOfAnotherProgramWithTheSameAttributesAreNeverTouched) {
    // Only the other schema holds an item. The client must not see it, and saving and deleting its
    // own pin must leave it in place.
    storeRaw(otherSchema(), "pin", "other-app-secret");
    EXPECT_EQ(run(keychain.getString("pin")), absent());
    EXPECT_FALSE(run(keychain.exists("pin")));
    EXPECT_EQ(run(keychain.isStored("pin")), StoredResult(false));
    ASSERT_EQ(run(keychain.setString("pin", "1234")), VoidResult::success());
    ASSERT_EQ(run(keychain.deleteItem("pin")), VoidResult::success());
    EXPECT_EQ(itemCount(otherSchema(), "pin"), 1);
}

// A locked keyring whose unlock prompt cannot be answered: nothing is read, nothing is deleted, and a
// failed save keeps the old value.
TEST_F(KeychainLive, ALockedKeyringRefusesWithoutLosingTheCredential) {
    // The status expected from every refused operation on a locked keyring, whatever the error
    // kind.
    constexpr auto notReadable = SecretStatus::notReadable;
    ASSERT_EQ(run(keychain.setString("pin", "1234")), VoidResult::success());
    // Locked after the save so that an item exists; the refused save of 9999 below must not
    // replace it.
    lockKeyring();

    EXPECT_EQ(run(keychain.getString("pin")),
              (failed<GetResult>(KeychainError::Kind::retrieveFailed, notReadable)));
    EXPECT_EQ(run(keychain.prefetch("pin")), std::nullopt);
    EXPECT_FALSE(run(keychain.exists("pin")));
    EXPECT_FALSE(keychain.existsSync("pin"));
    EXPECT_EQ(run(keychain.isStored("pin")),
              (failed<StoredResult>(KeychainError::Kind::retrieveFailed, notReadable)));
    EXPECT_EQ(run(keychain.deleteItem("pin")),
              (failed<VoidResult>(KeychainError::Kind::deleteFailed, notReadable)));
    EXPECT_EQ(run(keychain.setString("pin", "9999")),
              (failed<VoidResult>(KeychainError::Kind::storeFailed, notReadable)));
    // Still one item, and after unlocking it still reads 1234, so neither the refused save nor the
    // refused delete changed anything.
    EXPECT_EQ(itemCount(credentialSchema(), "pin"), 1);

    unlockKeyring();
    EXPECT_EQ(run(keychain.isStored("pin")), StoredResult(true));
    EXPECT_EQ(run(keychain.getString("pin")), found("1234"));
}

// One row per parameterized case: name becomes the case suffix, locked chooses whether to lock
// after seeding, expected is validateAccess's result, and lines are the exact log lines expected.
struct AccessCase {
    const char* name;
    bool locked;
    bool expected;
    std::vector<LogCapture::Line> lines;
};

class KeychainAccessTest : public KeychainLive, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(KeychainAccessTest, LeavesNoTestItemBehind) {
    // A test item left by an earlier run that was killed half-way.
    storeRaw(credentialSchema(), kTestAccount, "test_stale");
    // Locked after seeding, so the stale item exists in both rows.
    if (GetParam().locked) {
        lockKeyring();
    }
    EXPECT_EQ(run(keychain.validateAccess()), GetParam().expected);
    EXPECT_EQ(logs.lines(), GetParam().lines);
    // In the locked row validateAccess must leave the stale item, while in the unlocked row it
    // must leave no item under the test account.
    if (GetParam().locked) {
        unlockKeyring();
        EXPECT_EQ(itemCount(credentialSchema(), kTestAccount), 1) << "a locked keyring deletes nothing";
    } else {
        EXPECT_EQ(itemCount(credentialSchema(), kTestAccount), 0);
    }
}

// The last argument turns each row's name into the case name, giving the Unlocked and Locked
// suffixes.
INSTANTIATE_TEST_SUITE_P(Keychain, KeychainAccessTest,
                         ::testing::Values(AccessCase{"Unlocked", false, true, {}},
                                           AccessCase{"Locked",
                                                      true,
                                                      false,
                                                      {{FileLogLevel::error,
                                                        "Keychain validation FAILED: write error -25293"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// No Secret Service on the bus at all.
TEST_F(KeychainLive, AnUnreachableServiceIsAFailureNotAnEmptyKeychain) {
    // libsecret reads SECRET_SERVICE_BUS_NAME for the service's bus name; pointing it at an
    // unowned name makes every call fail to reach a service.
    testing::ScopedEnvironment elsewhere("SECRET_SERVICE_BUS_NAME", "com.lumenvale.test.NobodyHere");
    constexpr auto unavailable = SecretStatus::serviceUnavailable;
    EXPECT_EQ(run(keychain.getString("pin")),
              (failed<GetResult>(KeychainError::Kind::retrieveFailed, unavailable)));
    EXPECT_EQ(run(keychain.setString("pin", "1234")),
              (failed<VoidResult>(KeychainError::Kind::storeFailed, unavailable)));
    EXPECT_EQ(run(keychain.deleteItem("pin")),
              (failed<VoidResult>(KeychainError::Kind::deleteFailed, unavailable)));
    // As on a locked keyring, prefetch and exists turn the failure into nothing rather than an
    // error.
    EXPECT_EQ(run(keychain.prefetch("pin")), std::nullopt);
    EXPECT_FALSE(run(keychain.exists("pin")));
    EXPECT_EQ(run(keychain.isStored("pin")),
              (failed<StoredResult>(KeychainError::Kind::retrieveFailed, unavailable)));
    EXPECT_FALSE(run(keychain.validateAccess()));
    // The logged number differs from the locked row's, so the two causes can be told apart in the
    // log.
    EXPECT_EQ(logs.lines(), (std::vector<LogCapture::Line>{
                                {FileLogLevel::error, "Keychain validation FAILED: write error -25291"}}));
}

}  // namespace
}  // namespace lumenvale
