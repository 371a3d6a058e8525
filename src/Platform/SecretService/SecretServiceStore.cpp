// libsecret pulls in GIO, whose headers use "signals" as a field name: no Qt header in this file.
#include "Platform/SecretService/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <utility>
#include <vector>

#include "Clients/KeychainClient.h"
#include "Platform/SecretService/SecretStatus.h"

namespace lumenvale {
namespace {

// One static schema serves every call and thread. Its attribute list ends with a null name, and
// both attributes are strings.
const SecretSchema* credentialSchema() {
    // Without SECRET_SCHEMA_DONT_MATCH_NAME libsecret stores and matches "xdg:schema" too, so an item of
    // another program with the same service and account is never touched.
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

// These deleters release what libsecret and GLib hand over when the owning unique_ptr goes out of
// scope.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Owns the objects of a GList that libsecret handed over.
template <class T>
std::vector<GObjectPtr<T>> takeList(GList* list) {
    std::vector<GObjectPtr<T>> objects;
    for (GList* node = list; node != nullptr; node = node->next) {
        objects.emplace_back(static_cast<T*>(node->data));
    }
    // Only the list cells are freed here; each element's reference now belongs to the vector. A
    // null list, as after a failed search, gives an empty vector.
    g_list_free(list);
    return objects;
}

// Runs libsecret's asynchronous calls on a main context private to this call and thread, with one deadline
// for all of them: when it passes, the pending call is cancelled (which also dismisses an open prompt).
class CallLoop {
public:
    explicit CallLoop(std::chrono::milliseconds timeout)
        : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
        // Making the private context the thread default sends the callbacks of libsecret calls
        // started on this thread to it, so wait can run them. The destructor pops it, so a
        // CallLoop must end on the thread that made it.
        g_main_context_push_thread_default(context_);
        // A negative timeout counts as 0, so the first call is cancelled as soon as the context
        // runs.
        timer_ = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(timeout.count(), 0)));
        g_source_set_callback(timer_, &CallLoop::onDeadline, this, nullptr);
        g_source_attach(timer_, context_);
    }
    ~CallLoop() {
        // The timer source goes first, so onDeadline can no longer run with this loop's address
        // once the loop is gone.
        g_source_destroy(timer_);
        g_source_unref(timer_);
        g_object_unref(cancellable_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    CallLoop(const CallLoop&) = delete;
    CallLoop& operator=(const CallLoop&) = delete;

    // `start(cancellable, callback, userData)` begins one asynchronous call; returns its result once done.
    template <class Start>
    GObjectPtr<GAsyncResult> wait(Start&& start) {
        result_ = nullptr;
        // onDone runs from g_main_context_iteration on this context. A cancelled call also
        // completes through onDone, with an error, so the loop ends after the deadline too.
        start(cancellable_, &CallLoop::onDone, this);
        while (result_ == nullptr) {
            g_main_context_iteration(context_, TRUE);
        }
        // Hands the reference taken in onDone to the caller and leaves result_ null for the next
        // call.
        return GObjectPtr<GAsyncResult>(std::exchange(result_, nullptr));
    }

    // The error must not be null. After the deadline the cancellation error would map to failed,
    // so timedOut_ is checked first: a prompt left open past the timeout reports timedOut.
    std::int32_t statusOf(const GError* error) const {
        if (timedOut_) {
            return SecretStatus::timedOut;
        }
        if (error->domain == SECRET_ERROR) {
            switch (error->code) {
                case SECRET_ERROR_IS_LOCKED:
                    return SecretStatus::notReadable;
                case SECRET_ERROR_NO_SUCH_OBJECT:
                    return SecretStatus::itemNotFound;
                default:
                    return SecretStatus::failed;
            }
        }
        // D-Bus errors saying that no Secret Service runs or can be started mean
        // serviceUnavailable. Refused access means notReadable, and no reply in time means
        // timedOut.
        if (error->domain == G_DBUS_ERROR) {
            switch (error->code) {
                case G_DBUS_ERROR_SERVICE_UNKNOWN:
                case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
                case G_DBUS_ERROR_NO_SERVER:
                case G_DBUS_ERROR_DISCONNECTED:
                case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                case G_DBUS_ERROR_SPAWN_FAILED:
                case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
                case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
                    return SecretStatus::serviceUnavailable;
                case G_DBUS_ERROR_ACCESS_DENIED:
                case G_DBUS_ERROR_AUTH_FAILED:
                    return SecretStatus::notReadable;
                case G_DBUS_ERROR_NO_REPLY:
                case G_DBUS_ERROR_TIMEOUT:
                case G_DBUS_ERROR_TIMED_OUT:
                    return SecretStatus::timedOut;
                default:
                    return SecretStatus::failed;
            }
        }
        // Connection-level I/O errors also count as an unreachable service.
        if (error->domain == G_IO_ERROR) {
            switch (error->code) {
                case G_IO_ERROR_TIMED_OUT:
                    return SecretStatus::timedOut;
                case G_IO_ERROR_NOT_FOUND:
                case G_IO_ERROR_CLOSED:
                case G_IO_ERROR_CONNECTION_REFUSED:
                case G_IO_ERROR_NOT_CONNECTED:
                case G_IO_ERROR_BROKEN_PIPE:
                case G_IO_ERROR_PERMISSION_DENIED:
                    return SecretStatus::serviceUnavailable;
                default:
                    return SecretStatus::failed;
            }
        }
        return SecretStatus::failed;
    }

private:
    static void onDone(GObject*, GAsyncResult* result, gpointer self) {
        // The result is only lent for the callback, so a reference is taken; setting a non-null
        // value ends wait's loop.
        static_cast<CallLoop*>(self)->result_ = static_cast<GAsyncResult*>(g_object_ref(result));
    }
    static gboolean onDeadline(gpointer self) {
        auto* loop = static_cast<CallLoop*>(self);
        // This is set before cancelling, so the error the cancelled call finishes with is already
        // read as timedOut.
        loop->timedOut_ = true;
        g_cancellable_cancel(loop->cancellable_);
        // The timer fires once. The cancellable is never reset, so every later call on this loop
        // fails at once and also reports timedOut.
        return G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    GCancellable* cancellable_;
    GSource* timer_ = nullptr;
    GAsyncResult* result_ = nullptr;
    bool timedOut_ = false;
};

// One call's connection to the service: its own proxy, never the process-wide shared one, because that
// one is bound to the main context of whichever thread made it first.
class Session {
public:
    // There is one deadline per Session, so the timeout covers every step of one store operation,
    // an unlock prompt included.
    explicit Session(std::chrono::milliseconds timeout) : loop_(timeout) {}

    std::int32_t open() {
        auto result = loop_.wait([](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            // With no flags, neither a transfer session nor the collections are set up at open.
            secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable, done, data);
        });
        GError* error = nullptr;
        // On failure service_ is null, and every store operation returns before using it.
        service_.reset(secret_service_open_finish(result.get(), &error));
        return finish(error);
    }

    std::int32_t search(std::string_view account, std::vector<GObjectPtr<SecretItem>>& items) {
        // account is copied into a std::string because the view need not end with a NUL.
        std::unique_ptr<GHashTable, HashTableUnref> attributes(
            secret_attributes_build(credentialSchema(), "service", KeychainClient::service, "account",
                                    std::string(account).c_str(), nullptr));
        auto result = loop_.wait([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            // SECRET_SEARCH_ALL returns every match, but without the unlock and load flags. Locked
            // items come back locked and no secret is loaded, which is why unlocking and
            // loadSecret are separate steps.
            secret_service_search(service_.get(), credentialSchema(), attributes.get(), SECRET_SEARCH_ALL,
                                  cancellable, done, data);
        });
        GError* error = nullptr;
        items = takeList<SecretItem>(secret_service_search_finish(service_.get(), result.get(), &error));
        return finish(error);
    }

    // Unlocks `objects` (items or collections), prompting if the service wants to; `unlockedCount` is how
    // many ended up unlocked.
    std::int32_t unlock(const std::vector<gpointer>& objects, int& unlockedCount) {
        GList* list = nullptr;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            // Prepending from the back keeps the list in the order of objects.
            list = g_list_prepend(list, *it);
        }
        auto result = loop_.wait([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_unlock(service_.get(), list, cancellable, done, data);
        });
        // The list only borrows the objects, so just its cells are freed.
        g_list_free(list);
        GError* error = nullptr;
        GList* unlocked = nullptr;
        unlockedCount = secret_service_unlock_finish(service_.get(), result.get(), &unlocked, &error);
        // Only the count is used; the returned list and its references are released.
        g_list_free_full(unlocked, g_object_unref);
        return finish(error);
    }

    std::int32_t loadSecret(SecretItem* item, std::optional<std::string>& bytes) {
        auto result = loop_.wait([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_item_load_secret(item, cancellable, done, data);
        });
        GError* error = nullptr;
        secret_item_load_secret_finish(item, result.get(), &error);
        if (const auto status = finish(error); status != SecretStatus::success) {
            return status;
        }
        // This holds a reference to the value loaded above. If there is none, bytes stays unset
        // and decodeRead reports invalidData.
        std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
        if (value) {
            gsize length = 0;
            const gchar* data = secret_value_get(value.get(), &length);
            // The string is built from the length, so bytes after an embedded NUL are kept; a null
            // data pointer gives an empty string.
            bytes.emplace(data != nullptr ? std::string(data, length) : std::string());
        }
        return SecretStatus::success;
    }

    std::int32_t defaultCollection(GObjectPtr<SecretCollection>& collection) {
        auto result = loop_.wait([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            // No flags are passed, so the collection's items are not loaded; the collection is
            // only checked for being locked.
            secret_collection_for_alias(service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                        cancellable, done, data);
        });
        GError* error = nullptr;
        collection.reset(secret_collection_for_alias_finish(result.get(), &error));
        return finish(error);
    }

    std::int32_t storeInto(std::string_view account, std::string_view label, std::string_view value) {
        // These are the same attributes that search builds, so read, lookUp, presence and remove
        // find the stored item again.
        std::unique_ptr<GHashTable, HashTableUnref> attributes(
            secret_attributes_build(credentialSchema(), "service", KeychainClient::service, "account",
                                    std::string(account).c_str(), nullptr));
        // The bytes are passed with their size and marked text/plain.
        std::unique_ptr<SecretValue, ValueUnref> secret(
            secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
        const std::string labelText(label);
        // With the same attributes the service replaces the existing item instead of adding another.
        auto result = loop_.wait([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_store(service_.get(), credentialSchema(), attributes.get(),
                                 SECRET_COLLECTION_DEFAULT, labelText.c_str(), secret.get(), cancellable,
                                 done, data);
        });
        GError* error = nullptr;
        secret_service_store_finish(service_.get(), result.get(), &error);
        return finish(error);
    }

    std::int32_t deleteItem(SecretItem* item) {
        auto result = loop_.wait([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_item_delete(item, cancellable, done, data);
        });
        GError* error = nullptr;
        secret_item_delete_finish(item, result.get(), &error);
        return finish(error);
    }

private:
    std::int32_t finish(GError* error) const {
        if (error == nullptr) {
            return SecretStatus::success;
        }
        // Takes over the error and frees it after mapping. The loop decides the status, so a
        // passed deadline wins over the error's own code.
        ErrorPtr owned(error);
        return loop_.statusOf(owned.get());
    }

    // loop_ is declared before service_, so the service object is released first, while the loop's
    // context is still the thread default.
    CallLoop loop_;
    GObjectPtr<SecretService> service_;
};

// Unlocks the locked ones among `items`; notReadable when any stays locked.
std::int32_t unlockAll(Session& session, const std::vector<GObjectPtr<SecretItem>>& items) {
    std::vector<gpointer> locked;
    for (const auto& item : items) {
        if (secret_item_get_locked(item.get())) {
            // Unlocked items are not sent, so a list with nothing locked never prompts.
            locked.push_back(item.get());
        }
    }
    if (locked.empty()) {
        return SecretStatus::success;
    }
    int unlocked = 0;
    if (const auto status = session.unlock(locked, unlocked); status != SecretStatus::success) {
        return status;
    }
    // With three items, two of them locked and one unlocked by the service, 1 differs from 2 and
    // the result is notReadable.
    return unlocked == static_cast<int>(locked.size()) ? SecretStatus::success : SecretStatus::notReadable;
}

// The first of the account's items that can be used now (kept alive by `items`): an unlocked one, else the
// first, unlocked with the service's prompt. itemNotFound when there is none, notReadable when it stays
// locked.
std::int32_t findUsable(Session& session, std::string_view account,
                        std::vector<GObjectPtr<SecretItem>>& items, SecretItem*& usable) {
    if (const auto status = session.open(); status != SecretStatus::success) {
        return status;
    }
    if (const auto status = session.search(account, items); status != SecretStatus::success) {
        return status;
    }
    if (items.empty()) {
        return SecretStatus::itemNotFound;
    }
    // An item that is already unlocked is used before anything could prompt.
    for (const auto& candidate : items) {
        if (!secret_item_get_locked(candidate.get())) {
            usable = candidate.get();
            return SecretStatus::success;
        }
    }
    int unlocked = 0;
    // Only the first item is offered, so at most one unlock request is made even when several
    // items match.
    if (const auto status = session.unlock({items.front().get()}, unlocked);
        status != SecretStatus::success) {
        return status;
    }
    // The service reported no error but unlocked nothing.
    if (unlocked == 0) {
        return SecretStatus::notReadable;
    }
    usable = items.front().get();
    return SecretStatus::success;
}

}  // namespace

std::string SecretServiceStore::labelFor(std::string_view account) {
    // The three fixed accounts get fixed labels. Any other account, say "token", gets "Lumenvale
    // credential (token)".
    if (account == "pin") {
        return "Lumenvale PIN";
    }
    if (account == "password") {
        return "Lumenvale password";
    }
    // This is the same text as kTestAccount in LiveKeychainClient.cpp.
    if (account == "__lumenvale_keychain_test__") {
        return "Lumenvale keychain test";
    }
    return "Lumenvale credential (" + std::string(account) + ")";
}

std::int32_t SecretServiceStore::store(std::string_view account, std::string_view label,
                                       std::string_view value) const {
    // A fresh Session per call gives each call its own context, service object and deadline.
    Session session(timeout_);
    if (const auto status = session.open(); status != SecretStatus::success) {
        return status;
    }
    GObjectPtr<SecretCollection> collection;
    if (const auto status = session.defaultCollection(collection); status != SecretStatus::success) {
        // Not finding the default collection says nothing about the credential, so a write never
        // answers itemNotFound.
        return status == SecretStatus::itemNotFound ? SecretStatus::serviceUnavailable : status;
    }
    // Without a default collection libsecret creates one when it stores.
    if (collection && secret_collection_get_locked(collection.get())) {
        int unlocked = 0;
        if (const auto status = session.unlock({collection.get()}, unlocked);
            status != SecretStatus::success) {
            return status;
        }
        // The unlock call ended without an error but left the collection locked.
        if (unlocked == 0) {
            return SecretStatus::notReadable;
        }
    }
    return session.storeInto(account, label, value);
}

SecretServiceStore::Read SecretServiceStore::read(std::string_view account) const {
    Session session(timeout_);
    std::vector<GObjectPtr<SecretItem>> items;
    SecretItem* item = nullptr;
    // items keeps the chosen item referenced until loadSecret is done.
    if (const auto status = findUsable(session, account, items, item); status != SecretStatus::success) {
        return {status, std::nullopt};
    }
    Read read;
    read.status = session.loadSecret(item, read.bytes);
    if (read.status != SecretStatus::success) {
        // A failed load never returns partial bytes.
        read.bytes.reset();
    }
    return read;
}

std::int32_t SecretServiceStore::lookUp(std::string_view account) const {
    Session session(timeout_);
    std::vector<GObjectPtr<SecretItem>> items;
    SecretItem* item = nullptr;
    // This takes the same path as read without loading the secret, so it may prompt to unlock but
    // transfers nothing.
    return findUsable(session, account, items, item);
}

std::int32_t SecretServiceStore::presence(std::string_view account) const {
    Session session(timeout_);
    if (const auto status = session.open(); status != SecretStatus::success) {
        return status;
    }
    std::vector<GObjectPtr<SecretItem>> items;
    if (const auto status = session.search(account, items); status != SecretStatus::success) {
        return status;
    }
    if (items.empty()) {
        return SecretStatus::itemNotFound;
    }
    // This never prompts: any unlocked match is success, and only locked matches give notReadable.
    for (const auto& item : items) {
        if (!secret_item_get_locked(item.get())) {
            return SecretStatus::success;
        }
    }
    return SecretStatus::notReadable;
}

std::int32_t SecretServiceStore::remove(std::string_view account) const {
    Session session(timeout_);
    if (const auto status = session.open(); status != SecretStatus::success) {
        return status;
    }
    std::vector<GObjectPtr<SecretItem>> items;
    if (const auto status = session.search(account, items); status != SecretStatus::success) {
        return status;
    }
    // Every match is unlocked before any is deleted, so a refused unlock deletes nothing. With no
    // match, both steps do nothing and the result is success, not itemNotFound.
    if (const auto status = unlockAll(session, items); status != SecretStatus::success) {
        return status;
    }
    for (const auto& item : items) {
        const auto status = session.deleteItem(item.get());
        // Gone meanwhile is as good as deleted.
        if (status != SecretStatus::success && status != SecretStatus::itemNotFound) {
            return status;
        }
    }
    return SecretStatus::success;
}

}  // namespace lumenvale
