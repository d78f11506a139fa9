/*
 * Checks the static Keychain functions against two kinds of token storage. One group of tests
 * installs a MemoryTokenBackend, which counts calls and can fail or hold them. The keyring tests
 * go through the system backend to a real Secret Service and also inspect the result with
 * libsecret and the secret-tool program. The backend is shared state, so a test has to choose its
 * own before its first Keychain call. REQUIRE_TEST_KEYRING() does that for the keyring tests and
 * skips them outside the private session.
 */
#include "platform/system_token_backend.h"
#include "sources/camera_source.h"
#include "sources/keychain.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <libsecret/secret.h>

namespace {

// Written here on its own rather than shared with the backend, so that the item layout other
// tools see is checked too. The name differs on purpose: matching must ignore it.
const SecretSchema testSchema = {
    "org.varno.Test",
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

// A random account for each use keeps items left by another test or row from matching.
QString newAccount()
{
    return canonicalUuid(QUuid::createUuid());
}

// Counts what reaches the real backend, which itself cannot tell a write that did not happen.
class CountingBackend final : public TokenBackend
{
public:
    // inner must not be null, because calls are forwarded without a check. Results and error codes
    // pass through unchanged.
    explicit CountingBackend(std::shared_ptr<TokenBackend> inner) : inner_(std::move(inner)) {}
    std::optional<QString> read(const QString& account) override { return inner_->read(account); }
    bool write(const QString& account, const QString& value, int* errorCode) override
    {
        // Counted before forwarding, so an attempt that fails counts as well.
        ++writes;
        return inner_->write(account, value, errorCode);
    }
    bool remove(const QString& account) override
    {
        ++removes;
        return inner_->remove(account);
    }
    int writes = 0;
    int removes = 0;

private:
    std::shared_ptr<TokenBackend> inner_;
};

// Holds copies, which stay valid after the libsecret objects they came from are released.
struct Item
{
    QString label;
    QByteArray secret;
};

// Every item under Varno's service for this account, seen through libsecret directly.
QList<Item> itemsFor(const QString& account)
{
    // A service that cannot be reached gives an empty list, just like an account without items.
    // Tests that expect an item therefore compare the size with 1.
    QList<Item> result;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return result;
    }
    // A named variable keeps the bytes alive for the raw pointer passed below. The closing nullptr
    // ends the list of name and value pairs.
    const QByteArray accountBytes = account.toUtf8();
    GHashTable* attributes = secret_attributes_build(&testSchema, "service", "org.varno.Varno",
                                                     "account", accountBytes.constData(), nullptr);
    // Without SECRET_SEARCH_ALL libsecret returns a single match, and a duplicate item would go
    // unnoticed. LOAD_SECRETS fetches the values along with the items, so they are there for the
    // loop.
    GList* items = secret_service_search_sync(
        service, &testSchema, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    for (GList* node = items; node; node = node->next) {
        SecretItem* item = SECRET_ITEM(node->data);
        Item found;
        // The label is a new string that belongs to the caller, hence the g_free() after the copy.
        gchar* label = secret_item_get_label(item);
        found.label = QString::fromUtf8(label);
        g_free(label);
        // Null when the secret was not loaded, for instance because the item stayed locked. The
        // item is then still listed, with an empty secret.
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            // The length comes from libsecret and not from a terminator, so arbitrary bytes are
            // copied whole.
            const gchar* bytes = secret_value_get(value, &length);
            found.secret = QByteArray(bytes, qsizetype(length));
            secret_value_unref(value);
        }
        result.append(found);
    }
    // Drops the reference to each item along with the list. A null list, from a failed search or
    // one without a match, is accepted.
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_clear_error(&error);
    g_object_unref(service);
    return result;
}

// Renames the item behind Keychain's back, as another program could. The result is true only if at
// least one item matched and each match took the new label.
bool relabel(const QString& account, const char* label)
{
    GError* error = nullptr;
    const QByteArray accountBytes = account.toUtf8();
    GHashTable* attributes = secret_attributes_build(&testSchema, "service", "org.varno.Varno",
                                                     "account", accountBytes.constData(), nullptr);
    // Only labels are touched and no secret is transferred, so no session has to be opened.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    GList* items = service ? secret_service_search_sync(service, &testSchema, attributes,
                                                        SECRET_SEARCH_ALL, nullptr, &error)
                           : nullptr;
    bool ok = items != nullptr;
    for (GList* node = items; node; node = node->next)
        ok = secret_item_set_label_sync(SECRET_ITEM(node->data), label, nullptr, &error) && ok;
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    if (service)
        g_object_unref(service);
    g_clear_error(&error);
    return ok;
}

// Stores bytes that need not be valid UTF-8, which Keychain::set() cannot do because it takes a
// QString.
bool storeRawSecret(const QString& account, const QByteArray& bytes)
{
    GError* error = nullptr;
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    // The temporary from account.toUtf8() lives until the end of this statement, so its pointer is
    // valid throughout the call.
    const gboolean ok = secret_password_store_binary_sync(
        &testSchema, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error, "service",
        "org.varno.Varno", "account", account.toUtf8().constData(), nullptr);
    secret_value_unref(value);
    g_clear_error(&error);
    return ok;
}

// exitCode stays -1 when the program did not start or crashed, so this cannot be mistaken for the
// 0 and 1 that the tests compare with.
struct ToolResult
{
    int exitCode = -1;
    QByteArray output;
};

ToolResult secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // secret-tool's store command reads the secret up to end of file, so the channel has to be
    // closed for it to finish.
    process.closeWriteChannel();
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

// Asks with the same two attributes that Keychain's items carry, but from a separate process.
ToolResult lookup(const QString& account)
{
    return secretTool({QStringLiteral("lookup"), QStringLiteral("service"),
                       QStringLiteral("org.varno.Varno"), QStringLiteral("account"), account});
}

} // namespace

// The real keyring is used only inside the private session of scripts/test-session, so a test
// run never reads or writes the user's own keyring.
#define REQUIRE_TEST_KEYRING()                                                                     \
    do {                                                                                           \
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))                               \
            QSKIP("No D-Bus session bus.");                                                        \
        if (qEnvironmentVariableIsEmpty("VARNO_IN_TEST_SESSION"))                                  \
            QSKIP("Needs the private keyring of scripts/test-session.");                           \
        Keychain::setBackend(nullptr);                                                             \
    } while (false)

class TestKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the writable QStandardPaths locations away from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void cleanupTestCase() { Keychain::setBackend(nullptr); }

    // set() leaves an equal value alone but still reports success: the second "one" keeps the
    // count at 1, and "two" raises it to 2. A changed value is overwritten without a delete.
    void setWritesOnlyChanges()
    {
        auto tokens = MemoryTokenBackend::install();
        QVERIFY(Keychain::set(QStringLiteral("one"), QStringLiteral("A")));
        QVERIFY(Keychain::set(QStringLiteral("one"), QStringLiteral("A")));
        QCOMPARE(tokens->writes(), 1);
        QVERIFY(Keychain::set(QStringLiteral("two"), QStringLiteral("A")));
        QCOMPARE(tokens->writes(), 2);
        QCOMPARE(Keychain::get(QStringLiteral("A")), QStringLiteral("two"));
        QCOMPARE(tokens->deletes(), 0);
    }

    void setEmptyDeletes_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("missing value") << false;
        QTest::newRow("empty value") << true;
    }

    void setEmptyDeletes()
    {
        QFETCH(bool, present);
        auto tokens = MemoryTokenBackend::install();
        tokens->seed(QStringLiteral("A"), QStringLiteral("token"));
        // Both forms mean "no token". The seeded one goes with a single delete, no empty string is
        // written, and seed() itself does not count as a write.
        const std::optional<QString> value = present ? std::optional(QString()) : std::nullopt;

        QVERIFY(Keychain::set(value, QStringLiteral("A")));
        QVERIFY(!Keychain::get(QStringLiteral("A")));
        QCOMPARE(tokens->deletes(), 1);
        QCOMPARE(tokens->writes(), 0);
    }

    void failedWriteIsLogged()
    {
        auto tokens = MemoryTokenBackend::install();
        tokens->failWritesWith(-25);
        // Has to come before the call, because init() makes an unexpected warning fail the test.
        // The test also fails if this message does not appear, and its number is the one given to
        // failWritesWith().
        QTest::ignoreMessage(QtWarningMsg, "Varno: keychain write failed (-25)");
        QVERIFY(!Keychain::set(QStringLiteral("token"), QStringLiteral("A")));
        QVERIFY(!Keychain::get(QStringLiteral("A")));
    }

    // The GUI thread's forms: answered later, in order, and never to a context that is gone.
    void fetchAndStoreAnswerLater()
    {
        auto tokens = MemoryTokenBackend::install();
        QObject context;
        QList<QString> log;
        // The stores go to one account and are issued before the event loop runs. The log shows
        // the order of the answers, and the fetch issued last must see "three" and no earlier
        // value.
        for (const char* value : {"one", "two", "three"})
            Keychain::store(QString::fromLatin1(value), QStringLiteral("A"), &context,
                            [&log, value](bool stored) {
                                log.append(QString::fromLatin1(value) +
                                           (stored ? QStringLiteral("+") : QStringLiteral("-")));
                            });
        // The outer optional tells whether the callback ran, the inner one whether there is a
        // token. A single optional would mix up "no answer yet" with "no token".
        std::optional<std::optional<QString>> fetched;
        Keychain::fetch(QStringLiteral("A"), &context, [&](auto token) { fetched = token; });
        QVERIFY(log.isEmpty() && !fetched); // never inside the call
        QTRY_VERIFY(fetched);
        QCOMPARE(*fetched, QStringLiteral("three"));
        QCOMPARE(log, (QList<QString>{"one+", "two+", "three+"}));
        QCOMPARE(tokens->items().value(QStringLiteral("A")), QStringLiteral("three"));
    }

    void noAnswerForAContextThatIsGone()
    {
        auto tokens = MemoryTokenBackend::install();
        tokens->seed(QStringLiteral("A"), QStringLiteral("token"));
        // Holding the backend makes sure that the context is destroyed while the read is still
        // outstanding.
        tokens->hold();
        bool called = false;
        {
            QObject context;
            Keychain::fetch(QStringLiteral("A"), &context, [&](auto) { called = true; });
        }
        tokens->release();
        // The read itself still reaches the backend; only its answer is dropped. Delivering the
        // posted events afterwards gives a callback that was sent by mistake the chance to run
        // before the check.
        QTRY_COMPARE(tokens->reads(), 1);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    // A keyring that does not answer in time is left alone for a while: asked nothing, it
    // answers "not answered", which is not "no token". Its late answer ends the pause at once.
    void keyringThatDoesNotAnswerIsLeftAlone()
    {
        auto tokens = MemoryTokenBackend::install();
        tokens->seed(QStringLiteral("A"), QStringLiteral("token"));
        // Long enough for a memory read under the sanitizers, on a busy machine.
        Keychain::setResponseLimits(std::chrono::milliseconds(500), std::chrono::hours(1));
        QObject context;
        std::optional<Keychain::TokenAnswer> none;
        // The contrast for what follows: a keyring that answers but has no token for B gives
        // answered == true and an empty token.
        Keychain::read(QStringLiteral("B"), &context, [&](auto answer) { none = answer; });
        QTRY_VERIFY(none);
        QVERIFY(none->answered);
        QCOMPARE(none->token, std::nullopt);

        tokens->hold();
        // Runs on an early return from a failed check too, so a held backend and the short limit
        // do not reach later tests. On the normal path release() is simply called a second time.
        const auto restore = qScopeGuard([&] {
            tokens->release();
            Keychain::setResponseLimits(Keychain::defaultAnswerLimit,
                                        Keychain::defaultUnavailablePause);
        });
        // Connected before the first timeout, so a signal sent too early would be counted as well.
        QSignalSpy back(Keychain::Events::instance(), &Keychain::Events::answeringAgain);
        std::optional<Keychain::TokenAnswer> first;
        Keychain::read(QStringLiteral("A"), &context, [&](auto answer) { first = answer; });
        // The wait allows five seconds by default, well beyond the 500 ms after which the held
        // read is reported as not answered.
        QTRY_VERIFY(first);
        QVERIFY(!first->answered);

        std::optional<Keychain::TokenAnswer> resting;
        std::optional<std::optional<QString>> fetched;
        std::optional<bool> stored;
        // The one-hour pause is now running, so these three are answered while the backend is
        // still held. Only read() can say "not answered"; fetch() and store() report it as no
        // token and as false.
        Keychain::read(QStringLiteral("A"), &context, [&](auto answer) { resting = answer; });
        Keychain::fetch(QStringLiteral("A"), &context, [&](auto token) { fetched = token; });
        Keychain::store(QStringLiteral("new"), QStringLiteral("A"), &context,
                        [&](bool ok) { stored = ok; });
        QTRY_VERIFY(resting && fetched && stored);
        QVERIFY(!resting->answered);
        QCOMPARE(*fetched, std::nullopt);
        QCOMPARE(*stored, false);
        QCOMPARE(back.count(), 0);

        // Lets the first read finish late. That answer must raise answeringAgain, as the pause of
        // an hour cannot have run out; the ordinary read that follows must not raise it again.
        tokens->release();
        QTRY_COMPARE(back.count(), 1);
        std::optional<Keychain::TokenAnswer> later;
        Keychain::read(QStringLiteral("A"), &context, [&](auto answer) { later = answer; });
        QTRY_VERIFY(later);
        QVERIFY(later->answered);
        QCOMPARE(later->token, QStringLiteral("token"));
        QCOMPARE(tokens->writes(), 0); // the store was answered without reaching the keyring
        QCOMPARE(back.count(), 1);
    }

    void keyringStoresAndReads_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("plain") << "eyJhbGciOiJIUzI1NiJ9.abc.def";
        // Blanks at both ends belong to the token, so trimming on the way in or out would show.
        QTest::newRow("blanks kept") << " token with blanks\t";
        // The three special characters take 2, 3 and 4 bytes in UTF-8, and the last one is a
        // surrogate pair in a QString.
        QTest::newRow("non-ASCII") << "t\u00f8ken \u2713 \U0001F511";
        QTest::newRow("long") << QString(4096, u'x');
    }

    void keyringStoresAndReads()
    {
        // QSKIP returns from the function it stands in, so the macro must be used in the test
        // itself and before the first access to the keyring. It also replaces a backend left by an
        // earlier test.
        REQUIRE_TEST_KEYRING();
        QFETCH(QString, token);
        const QString account = newAccount();

        // The token is read back through Keychain, secret-tool and libsecret. An encoding that
        // Keychain undoes when reading would pass the first check but not the others.
        QVERIFY(Keychain::set(token, account));
        QCOMPARE(Keychain::get(account), token);
        const ToolResult tool = lookup(account);
        QCOMPARE(tool.exitCode, 0);
        QCOMPARE(tool.output, token.toUtf8());
        const QList<Item> items = itemsFor(account);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().label, QStringLiteral("Varno camera token"));
        QVERIFY(Keychain::set(std::nullopt, account));
    }

    void keyringUpdateKeepsLabel()
    {
        REQUIRE_TEST_KEYRING();
        const QString account = newAccount();
        QVERIFY(Keychain::set(QStringLiteral("first"), account));
        QVERIFY(relabel(account, "Front door (renamed)"));

        // The update has to find the item under its new label and replace only the secret. Storing
        // with the default label would undo the renaming, and a failed match would leave two
        // items.
        QVERIFY(Keychain::set(QStringLiteral("second"), account));
        const QList<Item> items = itemsFor(account);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().label, QStringLiteral("Front door (renamed)"));
        QCOMPARE(items.first().secret, QByteArray("second"));
        QCOMPARE(Keychain::get(account), QStringLiteral("second"));
    }

    void keyringUnchangedValueWritesNothing()
    {
        REQUIRE_TEST_KEYRING();
        // Must follow the macro, which resets the backend and would otherwise remove the counting
        // one.
        auto counting = std::make_shared<CountingBackend>(makeSystemTokenBackend());
        Keychain::setBackend(counting);
        const QString account = newAccount();

        QVERIFY(Keychain::set(QStringLiteral("same"), account));
        QVERIFY(Keychain::set(QStringLiteral("same"), account));
        QCOMPARE(counting->writes, 1);
        QCOMPARE(Keychain::get(account), QStringLiteral("same"));
    }

    void keyringEmptyDeletes()
    {
        REQUIRE_TEST_KEYRING();
        const QString account = newAccount();
        QVERIFY(Keychain::set(QStringLiteral("token"), account));

        QVERIFY(Keychain::set(QString(), account));
        QVERIFY(!Keychain::get(account));
        QVERIFY(itemsFor(account).isEmpty());
        // secret-tool exits with 1 when no item matches.
        QCOMPARE(lookup(account).exitCode, 1);
        // Nothing left to delete is still a success.
        QVERIFY(Keychain::set(std::nullopt, account));
        // The account above once had an item; this one did not, and deleting must succeed for it
        // too.
        QVERIFY(Keychain::set(std::nullopt, newAccount()));
    }

    void keyringInvalidUtf8ReadsNone()
    {
        REQUIRE_TEST_KEYRING();
        const QString account = newAccount();
        // FF and FE cannot occur in UTF-8. The item exists, yet get() must report no token instead
        // of text with replacement characters, and without a warning, which init() would turn into
        // a failure.
        QVERIFY(storeRawSecret(account, QByteArray("ok\xff\xfe", 4)));
        QCOMPARE(itemsFor(account).size(), 1);
        QVERIFY(!Keychain::get(account));
        // A valid token replaces it like any other.
        QVERIFY(Keychain::set(QStringLiteral("fresh"), account));
        QCOMPARE(Keychain::get(account), QStringLiteral("fresh"));
    }

    void keyringReadsItemsOfOtherTools()
    {
        REQUIRE_TEST_KEYRING();
        const QString account = newAccount();
        // The item has a label of its own and was not written by Varno, so get() has to find it by
        // service and account alone.
        const ToolResult stored = secretTool(
            {QStringLiteral("store"), QStringLiteral("--label=by hand"), QStringLiteral("service"),
             QStringLiteral("org.varno.Varno"), QStringLiteral("account"), account},
            "typed by hand");
        QCOMPARE(stored.exitCode, 0);
        QCOMPARE(Keychain::get(account), QStringLiteral("typed by hand"));
    }
};

VARNO_TEST_GUILESS_MAIN(TestKeychain)
#include "test_keychain.moc"
