/*
 * Checks which role a launch gets when it claims a settings location, and that a later claim
 * passes its arguments to the holder. Claims that should be forwarded run on a second thread,
 * while the test thread keeps its event loop turning and polls the future. The primary therefore
 * has to claim first and stay alive until the later claim returns. A fresh temporary directory per
 * test keeps equally named locations apart.
 */
#include "platform/single_instance.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <future>

// A later launch runs in another process; here a thread stands in for it, since handing over
// blocks until the primary's event loop answers.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;

    QString location(const QString& name) const { return dir_->filePath(name + ".conf"); }

    static std::future<SingleInstance::Role> claimElsewhere(const QString& location,
                                                            const QStringList& arguments)
    {
        // Both captures are copies, since the thread may still run after the caller's strings are
        // gone. The launch's own instance is a temporary that ends once claim() has returned.
        return std::async(std::launch::async, [location, arguments] {
            return makeSingleInstance(location)->claim(arguments);
        });
    }

    // The primary answers from its event loop, which must keep running until the launch is done.
    static bool isReady(const std::future<SingleInstance::Role>& future)
    {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void laterLaunchHandsItsArgumentsOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("open") << QStringList{"--open"};
        QTest::newRow("several, in order") << QStringList{"--settings", "--open"};
        QTest::newRow("anything else arrives as text")
            << QStringList{"--open=1; rm -rf ~", "\"quoted\"\n", "Kamera Küche ✓"};
        // A launch without arguments still counts: the primary gets one signal, carrying an empty
        // list.
        QTest::newRow("none") << QStringList();
    }

    void laterLaunchHandsItsArgumentsOver()
    {
        QFETCH(QStringList, arguments);
        const auto primary = makeSingleInstance(location("a"));
        QCOMPARE(primary->claim({"--settings"}), SingleInstance::Role::primary);
        QSignalSpy received(primary.get(), &SingleInstance::argumentsReceived);

        auto later = claimElsewhere(location("a"), arguments);
        // Polling lets the event loop run. Calling get() first would block the very thread that
        // has to answer, so the launch could not finish.
        QTRY_VERIFY_WITH_TIMEOUT(isReady(later), 30'000);
        QCOMPARE(later.get(), SingleInstance::Role::forwarded);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), arguments);
    }

    void otherSettingsLocationIsAnotherInstance()
    {
        const auto a = makeSingleInstance(location("a"));
        QCOMPARE(a->claim({}), SingleInstance::Role::primary);
        const auto b = makeSingleInstance(location("b"));
        QCOMPARE(b->claim({}), SingleInstance::Role::primary);
    }

    // The place frees up when the primary ends.
    void nextLaunchTakesOverFromAnEndedPrimary()
    {
        auto first = makeSingleInstance(location("a"));
        QCOMPARE(first->claim({}), SingleInstance::Role::primary);
        // The holder has to be destroyed before the next claim, because a living one would take
        // that claim as a later launch.
        first.reset();

        const auto next = makeSingleInstance(location("a"));
        QCOMPARE(next->claim({}), SingleInstance::Role::primary);
        QSignalSpy received(next.get(), &SingleInstance::argumentsReceived);
        auto later = claimElsewhere(location("a"), {"--open"});
        QTRY_VERIFY_WITH_TIMEOUT(isReady(later), 30'000);
        QCOMPARE(later.get(), SingleInstance::Role::forwarded);
        QCOMPARE(received.size(), 1);
    }
};

VARNO_TEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
