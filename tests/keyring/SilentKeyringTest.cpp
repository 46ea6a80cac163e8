// A Secret Service that takes every call and never answers must not hold up a
// caller: the call gives up after its time bound and the coded form is used.
// Runs on a session bus without any real Secret Service (with-keyring.sh bus-only).

#include "KeyringTestSupport.h"

#include "core/PasswordCode.h"
#include "core/StoredPassword.h"
#include "support/TestHelpers.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

// Owns org.freedesktop.secrets on its own connection and drops every method
// call addressed to it, so callers wait for replies that never come.
class SilentSecretService {
public:
    SilentSecretService() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) {
            error_ = error->message;
            g_error_free(error);
            return;
        }
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!connection_) {
            error_ = error->message;
            g_error_free(error);
            return;
        }
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply) {
            error_ = error->message;
            g_error_free(error);
            return;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        if (result != 1 /* primary owner */) {
            error_ = "org.freedesktop.secrets is owned by someone else";
            return;
        }
        filter_ = g_dbus_connection_add_filter(connection_, DropMethodCalls, nullptr, nullptr);
    }
    ~SilentSecretService() {
        if (filter_)
            g_dbus_connection_remove_filter(connection_, filter_);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }
    SilentSecretService(const SilentSecretService&) = delete;
    SilentSecretService& operator=(const SilentSecretService&) = delete;

    bool running() const { return filter_ != 0; }
    const std::string& error() const { return error_; }

private:
    static GDBusMessage* DropMethodCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                         gpointer) {
        if (incoming &&
            g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection* connection_ = nullptr;
    guint filter_ = 0;
    std::string error_;
};

} // namespace

TEST(SilentKeyring, CallsGiveUpAndTheCodedFormIsWritten) {
    SilentSecretService service;
    ASSERT_TRUE(service.running()) << service.error();
    ScopedCodePage cp("windows-1252");

    EXPECT_EQ(StoredPasswordForm(u"abc"), u"7FC8587CC25271B23338425B");
    EXPECT_EQ(ReadStoredPassword(SealPassword(TestKey(0x77), u"x")), u"");
}
