// libsecret and GIO first: their headers use names that Qt defines as macros ("signals").
#include <libsecret/secret.h>

#include "platform/SecretServiceKeychain.h"

#include <QByteArray>
#include <QFileInfo>

namespace {

// Lookups match on the schema's name as well as on both attributes, so changing any of these
// strings makes items already stored impossible to find. The entry with a null name ends the
// attribute list.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        "com.mivato.tarvel.Keychain",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// A session bus address that GIO would use without starting anything: the variable, or the
// standard socket in the runtime folder. GIO's last resort, autolaunching a bus for an X
// display, is not a bus we want.
bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Puts a yes-or-no question about one name to the bus daemon. An error, or no reply within 5
// seconds, counts as no.
bool callBool(GDBusConnection* bus, const char* method, const char* name)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    // GVariant writes a gboolean, which is an int; a C++ bool would be too small to receive it.
    gboolean value = FALSE;
    g_variant_get(reply, "(b)", &value);
    g_variant_unref(reply);
    return value;
}

// Whether the bus can start an owner for the name on demand, found by searching the daemon's list
// of such names. A failed call counts as no.
bool activatable(GDBusConnection* bus, const char* name)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    bool found = false;
    GVariantIter* names = nullptr;
    const gchar* each = nullptr;
    g_variant_get(reply, "(as)", &names);
    while (g_variant_iter_loop(names, "&s", &each)) {
        if (g_strcmp0(each, name) == 0)
            found = true;
    }
    // The strings read in the loop point into the reply's memory, so the reply is released only
    // after the loop and its iterator are done.
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return found;
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(QString service) : m_service(std::move(service))
{
}

bool SecretServiceKeychain::available()
{
    // One look at a time; a found service stays found (its later failures are the calls' own).
    const std::lock_guard<std::mutex> lock(m_checking);
    // The bus test has to come before g_bus_get_sync, which could otherwise go on to autolaunch a
    // bus.
    if (m_available || !sessionBusKnown())
        return m_available;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const char* name = "org.freedesktop.secrets";
    // A running service settles it with one call; the list is fetched only when the name has no
    // owner. The lock is held throughout, so other callers may wait for both time-outs.
    m_available = callBool(bus, "NameHasOwner", name) || activatable(bus, name);
    g_object_unref(bus);
    return m_available;
}

std::optional<QString> SecretServiceKeychain::get(const QString& account)
{
    if (!available())
        return std::nullopt;
    // Named variables keep the UTF-8 bytes alive while libsecret reads the pointers. The null
    // after the last pair ends the attribute list.
    const QByteArray service = m_service.toUtf8();
    const QByteArray name = account.toUtf8();
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.constData(),
                                                "account", name.constData(), nullptr);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    // No error and no secret means that no such item exists.
    if (!secret)
        return std::nullopt;
    std::optional<QString> value;
    // Bytes that are not UTF-8 count as no value, because fromUtf8 would put replacement
    // characters in their place and hand back a different secret.
    if (g_utf8_validate(secret, -1, nullptr))
        value = QString::fromUtf8(secret);
    secret_password_free(secret);
    return value;
}

int SecretServiceKeychain::set(const QString& value, const QString& account)
{
    if (!available())
        return -1;
    const QByteArray service = m_service.toUtf8();
    const QByteArray name = account.toUtf8();
    GError* error = nullptr;
    if (value.isEmpty()) {
        // Nothing to clear is not a failure.
        secret_password_clear_sync(schema(), nullptr, &error, "service", service.constData(), "account",
                                   name.constData(), nullptr);
    } else {
        // The label is what keyring programs display; get() finds the item by its attributes
        // alone, not by this text.
        const QByteArray label = QStringLiteral("TarvelPet: %1").arg(account).toUtf8();
        const QByteArray secret = value.toUtf8();
        // Storing under the same attributes replaces the item in place.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr,
                                   &error, "service", service.constData(), "account", name.constData(), nullptr);
    }
    if (error) {
        // A GError code can be 0, as G_IO_ERROR_FAILED is, while 0 here means success, so such a
        // failure is returned as -1.
        const int code = error->code != 0 ? error->code : -1;
        g_error_free(error);
        return code;
    }
    return 0;
}
