#include "core/SecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace {

// Long enough for a user to answer a keyring unlock prompt; a check or a save
// waits no longer than this for the keyring.
constexpr unsigned kCallSeconds = 15;
// After the call was cancelled, how long libsecret gets to report back.
constexpr unsigned kGraceSeconds = 5;

struct CallState {
    GAsyncResult* result = nullptr;
    bool gaveUp = false;
};

void OnCallDone(GObject*, GAsyncResult* result, gpointer data) {
    static_cast<CallState*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean OnCallTimeout(gpointer data) {
    g_cancellable_cancel(G_CANCELLABLE(data));
    return G_SOURCE_REMOVE;
}

gboolean OnGraceOver(gpointer data) {
    static_cast<CallState*>(data)->gaveUp = true;
    return G_SOURCE_REMOVE;
}

struct AsyncResultUnref {
    void operator()(GAsyncResult* r) const { g_object_unref(r); }
};
using ResultPtr = std::unique_ptr<GAsyncResult, AsyncResultUnref>;

// Runs one asynchronous libsecret call on a private main context until it
// reports back, cancelling it when it runs over the bound. Null when even the
// cancelled call did not report back; its state is then left to leak rather
// than be freed under a callback that may still come.
template <typename Start> ResultPtr RunBounded(Start start) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    auto* state = new CallState;

    start(cancellable, &OnCallDone, state);

    GSource* timeout = g_timeout_source_new_seconds(kCallSeconds);
    g_source_set_callback(timeout, OnCallTimeout, cancellable, nullptr);
    g_source_attach(timeout, context);
    GSource* grace = g_timeout_source_new_seconds(kCallSeconds + kGraceSeconds);
    g_source_set_callback(grace, OnGraceOver, state, nullptr);
    g_source_attach(grace, context);

    while (!state->result && !state->gaveUp)
        g_main_context_iteration(context, TRUE);

    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_source_destroy(grace);
    g_source_unref(grace);
    g_main_context_pop_thread_default(context);

    ResultPtr result(state->result);
    if (!result)
        return nullptr; // context, cancellable and state stay referenced by the pending call
    delete state;
    g_object_unref(cancellable);
    g_main_context_unref(context);
    return result;
}

struct SchemaUnref {
    void operator()(SecretSchema* s) const { secret_schema_unref(s); }
};
struct HashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

std::unique_ptr<SecretSchema, SchemaUnref> MakeSchema(const SecretName& name) {
    return std::unique_ptr<SecretSchema, SchemaUnref>(
        secret_schema_new(name.schema.c_str(), SECRET_SCHEMA_NONE, "purpose",
                          SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr));
}

std::unique_ptr<GHashTable, HashTableUnref> MakeAttributes(const SecretName& name) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("purpose"), g_strdup(name.purpose.c_str()));
    return std::unique_ptr<GHashTable, HashTableUnref>(table);
}

} // namespace

SecretStatus LookupSecret(const SecretName& name, std::string& secret) {
    secret.clear();
    auto schema = MakeSchema(name);
    auto attributes = MakeAttributes(name);
    ResultPtr result =
        RunBounded([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_lookupv(schema.get(), attributes.get(), cancellable, done, data);
        });
    if (!result)
        return SecretStatus::Unavailable;
    GError* error = nullptr;
    gchar* value = secret_password_lookup_finish(result.get(), &error);
    if (error) {
        g_error_free(error);
        return SecretStatus::Unavailable;
    }
    if (!value)
        return SecretStatus::Missing;
    secret = value;
    secret_password_free(value);
    return SecretStatus::Found;
}

bool StoreSecret(const SecretName& name, const std::string& label, const std::string& secret) {
    auto schema = MakeSchema(name);
    auto attributes = MakeAttributes(name);
    ResultPtr result =
        RunBounded([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_storev(schema.get(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), secret.c_str(), cancellable, done, data);
        });
    if (!result)
        return false;
    GError* error = nullptr;
    const bool stored = secret_password_store_finish(result.get(), &error);
    if (error)
        g_error_free(error);
    return stored && !error;
}

bool ClearSecret(const SecretName& name) {
    auto schema = MakeSchema(name);
    auto attributes = MakeAttributes(name);
    ResultPtr result =
        RunBounded([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_clearv(schema.get(), attributes.get(), cancellable, done, data);
        });
    if (!result)
        return false;
    GError* error = nullptr;
    secret_password_clear_finish(result.get(), &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}
