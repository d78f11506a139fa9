#include "platform/system_token_backend.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringDecoder>

#include <libsecret/secret.h>

namespace {

constexpr const char* serviceName = "org.varno.Varno";
//: The name of a camera's token in the desktop's password manager (e.g. GNOME's "Passwords and
//: Keys"), given when the token is first stored.
constexpr const char* itemLabel = QT_TRANSLATE_NOOP("Keychain", "Varno camera token");

// Matching ignores the schema name, so items made by other tools (secret-tool store service
// org.varno.Varno account <UUID>) are found as well.
const SecretSchema schema = {
    "org.varno.Varno.Token",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Small owners for the GLib objects of one call.
struct ErrorHolder
{
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    int code() const { return error ? error->code : 0; }
};

struct Attributes
{
    GHashTable* table;
    explicit Attributes(const QByteArray& account)
        : table(secret_attributes_build(&schema, "service", serviceName, "account",
                                        account.constData(), nullptr))
    {
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

template <typename T> struct ObjectRef
{
    T* object = nullptr;
    ~ObjectRef()
    {
        if (object)
            g_object_unref(object);
    }
};

struct ValueRef
{
    SecretValue* value = nullptr;
    ~ValueRef()
    {
        if (value)
            secret_value_unref(value);
    }
};

struct ItemList
{
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

class SecretServiceBackend final : public TokenBackend
{
public:
    std::optional<QString> read(const QString& account) override
    {
        ErrorHolder error;
        ObjectRef<SecretService> service{service_(&error)};
        if (!service.object)
            return std::nullopt;
        const Attributes attributes(account.toUtf8());
        ValueRef value{secret_service_lookup_sync(service.object, &schema, attributes.table,
                                                  nullptr, &error.error)};
        if (!value.value)
            return std::nullopt;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.value, &length);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }

    bool write(const QString& account, const QString& value, int* errorCode) override
    {
        ErrorHolder error;
        const bool ok = writeItem(account, value, &error);
        if (errorCode)
            *errorCode = error.code();
        return ok;
    }

    bool remove(const QString& account) override
    {
        ErrorHolder error;
        ObjectRef<SecretService> service{service_(&error)};
        if (!service.object)
            return false;
        const Attributes attributes(account.toUtf8());
        // False without an error only means there was nothing to delete.
        secret_service_clear_sync(service.object, &schema, attributes.table, nullptr, &error.error);
        return !error.error;
    }

private:
    static SecretService* service_(ErrorHolder* error)
    {
        return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error->error);
    }

    static bool writeItem(const QString& account, const QString& text, ErrorHolder* error)
    {
        ObjectRef<SecretService> service{service_(error)};
        if (!service.object)
            return false;
        const Attributes attributes(account.toUtf8());
        const QByteArray bytes = text.toUtf8();
        ValueRef value{secret_value_new(bytes.constData(), bytes.size(), "text/plain")};

        // Existing items only get their secret replaced, so a label the user changed stays.
        ItemList found{secret_service_search_sync(
            service.object, &schema, attributes.table,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
            &error->error)};
        if (error->error)
            return false;
        if (found.items) {
            for (GList* node = found.items; node; node = node->next) {
                if (!secret_item_set_secret_sync(SECRET_ITEM(node->data), value.value, nullptr,
                                                 &error->error))
                    return false;
            }
            return true;
        }
        const QByteArray label = QCoreApplication::translate("Keychain", itemLabel).toUtf8();
        return secret_service_store_sync(service.object, &schema, attributes.table,
                                         SECRET_COLLECTION_DEFAULT, label.constData(), value.value,
                                         nullptr, &error->error);
    }
};

} // namespace

std::shared_ptr<TokenBackend> makeSystemTokenBackend()
{
    return std::make_shared<SecretServiceBackend>();
}
