/*
 * Exercises SourceStore against a real settings file in a temporary folder. A test typically
 * writes a starting value under a key, opens a store on the same file, changes something through
 * the store, and then compares three views: what the store reports, what a fresh QSettings reads
 * back, and the raw bytes on disk. The starting value has to be in place before the store is
 * opened, because migration, setting aside and the check of the selection happen at opening.
 * Tokens go to an in-memory backend and the typing pause is driven by hand, so neither needs a
 * real keyring or real waiting.
 */
#include "platform/c_numeric_locale.h"
#include "sources/source_store.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

// Lets a SourceKind travel in a QVariant, which the test data table of add() needs for its column
// and for QFETCH.
Q_DECLARE_METATYPE(SourceKind)

namespace {

// Each call makes a new random id, so two cameras of the same name still compare as different.
// Leaving out inGrid gives a camera whose membership is undecided, as in a list from before the
// grid.
CameraSource camera(const QString& name, std::optional<bool> inGrid = std::nullopt)
{
    CameraSource c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.kind = SourceKind::mjpeg;
    c.url = QStringLiteral("http://cam/") + name;
    c.inGrid = inGrid;
    return c;
}

// Membership written as one letter per camera: t true, f false, - absent.
QList<CameraSource> camerasWithGrid(const QString& pattern)
{
    QList<CameraSource> list;
    for (QChar c : pattern) {
        // The number in the name is the position, since list.size() is read before the append:
        // "tf-tt" gives cam0 to cam4. Wrapping the comparison in std::optional<bool> keeps
        // "decided false" apart from "absent".
        list.append(camera(QStringLiteral("cam%1").arg(list.size()),
                           c == u'-' ? std::nullopt : std::optional<bool>(c == u't')));
    }
    return list;
}

// The inverse of camerasWithGrid(), so that a test can compare the membership of a whole list as
// one short string, and a failure shows which position differs.
QString gridPattern(const QList<CameraSource>& list)
{
    QString pattern;
    for (const CameraSource& c : list)
        pattern += !c.inGrid ? u'-' : (*c.inGrid ? u't' : u'f');
    return pattern;
}

} // namespace

// Qt Test calls init() before every test function and again before every data row, so each row
// starts with an empty folder and a new token backend. Functions ending in _data only fill the
// table for the function of the same name.
class TestSourceStore : public QObject
{
    Q_OBJECT

private:
    // Replacing the pointer in init() deletes the previous folder with its settings file.
    std::unique_ptr<QTemporaryDir> dir_;
    // The backend that init() installed, kept so that remove() can seed tokens and look at which
    // are left.
    std::shared_ptr<MemoryTokenBackend> tokens_;

    QString path() const { return dir_->filePath(QStringLiteral("Varno.conf")); }
    std::unique_ptr<QSettings> settings() const
    {
        // A new object for each use, so no test holds on to one whose state could differ from what
        // the store has written.
        return std::make_unique<QSettings>(path(), QSettings::IniFormat);
    }
    std::unique_ptr<SourceStore> openStore() const
    {
        return std::make_unique<SourceStore>(settings());
    }
    // The sync puts the value on disk before this returns, so fileBytes() taken right afterwards
    // is the state before the store opens.
    void preset(const QString& key, const QVariant& value) const
    {
        auto s = settings();
        s->setValue(key, value);
        s->sync();
    }
    // A missing key gives an invalid QVariant, which earlierSetAsideIsNeverReplaced() uses to show
    // that a key was not written.
    QVariant stored(const QString& key) const { return settings()->value(key); }
    // What is on disk, not in any in-process cache.
    QByteArray fileBytes() const
    {
        QFile file(path());
        // A file that is missing or cannot be opened reads as no bytes, so a contains() check on
        // it fails instead of crashing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A value that does not decode comes out as an empty list. Where an empty list is the expected
    // result, the presence of the key has to be checked separately, as remove() does.
    QList<CameraSource> storedList() const
    {
        return CameraSource::decodeList(stored(QStringLiteral("sources")).toByteArray())
            .value_or(CameraList{})
            .sources;
    }

private Q_SLOTS:
    // Points the QStandardPaths locations at test folders, away from the user's own configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // Any warning logged during a test fails it, also in the tests that feed the store broken
        // values. Qt Test forgets the pattern after each test function, so it is set here and not
        // once in initTestCase().
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        tokens_ = MemoryTokenBackend::install();
    }

    void firstLaunch()
    {
        auto store = openStore();
        QCOMPARE(store->sources().size(), 1);
        const CameraSource first = store->sources().first();
        QCOMPARE(first.name, QStringLiteral("Camera"));
        QCOMPARE(first.kind, SourceKind::device);
        QVERIFY(first.url.isEmpty() && first.deviceID.isEmpty());
        QVERIFY(!first.entity && !first.inGrid);
        QVERIFY(first.mirror);
        QCOMPARE(first.interval, 2.0);
        QVERIFY(!first.id.isNull());
        // With no selection stored, selected() falls back to the first camera while selectedID()
        // stays empty; the two answers are meant to differ.
        QCOMPARE(store->selected(), std::optional(first));
        QVERIFY(store->gridSources().isEmpty());
        QVERIFY(!store->selectedID());

        // Opening alone writes nothing. The first-run camera exists only in memory until something
        // is saved, which is why a second store makes one with another id.
        QVERIFY(settings()->allKeys().isEmpty());
        QVERIFY(openStore()->sources().first().id != first.id);
    }

    // A stored empty list is not the same as a missing key: no first-run camera is put into it.
    void emptyListStaysEmpty()
    {
        preset(QStringLiteral("sources"), QByteArray("[]"));
        auto store = openStore();
        QVERIFY(store->sources().isEmpty());
        QVERIFY(!store->selected());
    }

    void gridMigration_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // When no camera has a decided membership, the first four get true and the rest false:
        // "------" becomes "ttttff". One decided value, even false, marks the list as already
        // migrated, so "-f-" keeps its two absent entries.
        QTest::newRow("three undecided") << "---"
                                         << "ttt";
        QTest::newRow("six undecided") << "------"
                                       << "ttttff";
        QTest::newRow("one decided false") << "-f-"
                                           << "-f-";
        QTest::newRow("one decided true") << "---t---"
                                          << "---t---";
    }

    // Membership is handed out once, to lists from before the grid existed, and saved.
    void gridMigration()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QList<CameraSource> list = camerasWithGrid(before);
        preset(QStringLiteral("sources"), CameraSource::encodeList(list));
        // Taken before the store opens, to show below that a list needing no migration leaves the
        // file byte for byte as it was.
        const QByteArray fileBefore = fileBytes();

        auto store = openStore();
        QCOMPARE(gridPattern(store->sources()), after);
        QCOMPARE(gridPattern(storedList()), after);
        if (before == after)
            QCOMPARE(fileBytes(), fileBefore);
        QCOMPARE(stored(QStringLiteral("sources")).toByteArray(),
                 CameraSource::encodeList(store->sources()));
        // Migration fills in membership only; a changed id would cut a camera off from its token
        // and from a stored selection.
        for (qsizetype i = 0; i < list.size(); ++i)
            QCOMPARE(store->sources().at(i).id, list.at(i).id);
    }

    void unreadableListIsSetAside_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("not json") << QVariant(QByteArray("[{\"id\":"));
        // Valid JSON is not enough: the top level has to be an array.
        QTest::newRow("object") << QVariant(QByteArray("{}"));
        QTest::newRow("binary") << QVariant(QByteArray("\x00\xff\x01=\n[", 6));
        // The same characters stored as bytes are a readable empty list, as in
        // emptyListStaysEmpty(). As text they count as unreadable, so the type of the value
        // matters too.
        QTest::newRow("text, not bytes") << QVariant(QStringLiteral("[]"));
        QTest::newRow("number") << QVariant(42);
    }

    void unreadableListIsSetAside()
    {
        QFETCH(QVariant, value);
        preset(QStringLiteral("sources"), value);
        // The expected copy is what QSettings gives back, not the value from the table, because a
        // settings file need not return the type that was put in.
        const QVariant asRead = stored(QStringLiteral("sources"));

        auto store = openStore();
        QCOMPARE(store->sources().size(), 1);
        QCOMPARE(store->sources().first().name, QStringLiteral("Camera"));
        QCOMPARE(stored(QStringLiteral("sources.unreadable")), asRead);
        QVERIFY(fileBytes().contains("sources.unreadable="));

        // The first save replaces the list; the set-aside copy stays.
        store->add(SourceKind::snapshot);
        // The saved list holds the first-run camera that stood in for the broken list, plus the
        // added one.
        QCOMPARE(storedList().size(), 2);
        QCOMPARE(stored(QStringLiteral("sources.unreadable")), asRead);
    }

    // A newer version's list: every camera this version can read shows, the others stay in the
    // list at their places through every save; unknown keys of a readable camera too.
    void unreadableCamerasStayInTheList()
    {
        // Both cameras have a decided membership, so migration does not touch the list and the
        // elements can be compared exactly.
        const QList<CameraSource> known = camerasWithGrid(QStringLiteral("tf"));
        QJsonArray elements = QJsonDocument::fromJson(CameraSource::encodeList(known)).array();
        QJsonObject withOnvif = elements.at(1).toObject();
        withOnvif.insert(QStringLiteral("onvif"), QJsonObject{{QStringLiteral("ptz"), true}});
        elements.replace(1, withOnvif);
        QJsonObject webrtc = elements.at(0).toObject();
        webrtc.insert(QStringLiteral("id"), canonicalUuid(QUuid::createUuid()));
        webrtc.insert(QStringLiteral("kind"), QStringLiteral("webrtc"));
        // Built up step by step, the array becomes: first camera, webrtc, second camera with its
        // extra key, and finally a copy of the first without an interval. The unreadable ones thus
        // stand between and after the readable ones, which tests that places are kept.
        elements.insert(1, webrtc);
        QJsonObject noInterval = elements.at(0).toObject();
        noInterval.remove(QStringLiteral("interval"));
        elements.append(noInterval);
        preset(QStringLiteral("sources"), QJsonDocument(elements).toJson(QJsonDocument::Compact));

        auto store = openStore();
        QCOMPARE(store->sources(), known);
        QCOMPARE(store->unreadableCount(), 2);
        // Single unreadable cameras do not make the whole list unreadable, so nothing is set
        // aside; they are kept inside the list itself.
        QVERIFY(!settings()->contains(QStringLiteral("sources.unreadable")));

        const QUuid added = store->add(SourceKind::snapshot);
        const auto saved =
            QJsonDocument::fromJson(stored(QStringLiteral("sources")).toByteArray()).array();
        QCOMPARE(saved.size(), 5);
        QCOMPARE(saved.at(0), elements.at(0));
        QCOMPARE(saved.at(1), QJsonValue(webrtc));
        // The extra key survives although the store's own CameraSource has no field to show for
        // it.
        QCOMPARE(saved.at(2), QJsonValue(withOnvif));
        QCOMPARE(saved.at(3), QJsonValue(noInterval));
        QCOMPARE(saved.at(4).toObject().value(QStringLiteral("id")).toString(),
                 canonicalUuid(added));

        // And again after a restart and a removal.
        store = openStore();
        QCOMPARE(store->unreadableCount(), 2);
        store->remove(known.at(0).id);
        const auto again =
            QJsonDocument::fromJson(stored(QStringLiteral("sources")).toByteArray()).array();
        // The element without an interval carries the same id as the removed camera and still
        // stays: removal by id takes the readable camera only.
        QCOMPARE(again, (QJsonArray{webrtc, withOnvif, noInterval, saved.at(4)}));

        // Nothing edited: a save writes the very bytes that were read.
        const QByteArray before = stored(QStringLiteral("sources")).toByteArray();
        store = openStore();
        // Adding and removing a camera forces two saves while leaving the list as it was, so the
        // last save has to reproduce the earlier bytes.
        const QUuid extra = store->add(SourceKind::snapshot);
        store->remove(extra);
        QCOMPARE(stored(QStringLiteral("sources")).toByteArray(), before);
    }

    // A list of nothing but cameras of a newer version: no first-run camera is put in their
    // place; a camera added later goes after them, at the end of the list, as every added one.
    void onlyUnreadableCamerasGiveAnEmptyList()
    {
        const QByteArray newer = "[{\"id\":\"5A3C0E1F-0000-4000-8000-0000000000AA\",\"kind\":"
                                 "\"webrtc\",\"name\":\"Hall\"}]";
        preset(QStringLiteral("sources"), newer);
        auto store = openStore();
        QVERIFY(store->sources().isEmpty());
        QVERIFY(!store->selected());
        QCOMPARE(store->unreadableCount(), 1);

        store->add(SourceKind::device);
        const QByteArray saved = stored(QStringLiteral("sources")).toByteArray();
        // Dropping the closing bracket from the old text and adding a comma checks that the old
        // element is unchanged and that the new camera follows it directly.
        QVERIFY(saved.startsWith(newer.chopped(1) + ",{\"deviceID\":\"\","));
    }

    // Typing changes the list at once and writes the file once it pauses; anything written at
    // once, and the store's end, take the typed change along.
    void typedChangesAreWrittenAfterThePause()
    {
        const QList<CameraSource> list = camerasWithGrid(QStringLiteral("tt"));
        preset(QStringLiteral("sources"), CameraSource::encodeList(list));
        ManualDelays typing;
        auto store = openStore();
        // Replaces the timer before the first edit, so that the pause ends only when the test
        // fires it.
        store->setTypingDelays(typing.factory());
        QSignalSpy spy(store.get(), &SourceStore::sourcesChanged);
        const QByteArray before = fileBytes();

        CameraSource edited = list[0];
        for (const QString& name :
             {QStringLiteral("G"), QStringLiteral("Ga"), QStringLiteral("Gar")}) {
            edited.name = name;
            QVERIFY(store->setSource(edited, SourceStore::Write::afterTyping));
        }
        QCOMPARE(spy.count(), 3);
        QCOMPARE(store->sources().first().name, QStringLiteral("Gar"));
        QCOMPARE(fileBytes(), before);
        // Every edit asked for a full pause, yet only one is still pending: a new edit replaces
        // the wait of the one before, and the file is written once for all three.
        QCOMPARE(typing.requested(), QList<std::chrono::milliseconds>(3, SourceStore::typingPause));
        QCOMPARE(typing.pending(), 1);
        QVERIFY(typing.fireNext());
        QCOMPARE(storedList().first().name, QStringLiteral("Gar"));

        edited.name = QStringLiteral("Garage");
        store->setSource(edited, SourceStore::Write::afterTyping);
        // Writing early also has to drop the waiting pause, otherwise it would fire later for a
        // change already saved.
        store->writeTypedChanges();
        QCOMPARE(storedList().first().name, QStringLiteral("Garage"));
        QCOMPARE(typing.pending(), 0);

        edited.url = QStringLiteral("http://garage/");
        store->setSource(edited, SourceStore::Write::afterTyping);
        // An immediate write for another camera saves the whole list, so the typed address goes
        // with it and the pause is no longer needed.
        store->setInGrid(list[1].id, false);
        QCOMPARE(storedList().first().url, QStringLiteral("http://garage/"));
        QCOMPARE(typing.pending(), 0);

        edited.url = QStringLiteral("http://garage/video");
        store->setSource(edited, SourceStore::Write::afterTyping);
        // Destroying the store while a pause is pending must still write the typed change, or the
        // last words before quitting would be lost.
        store.reset();
        QCOMPARE(storedList().first().url, QStringLiteral("http://garage/video"));
    }

    void earlierSetAsideIsNeverReplaced()
    {
        const QByteArray older("older broken list");
        const QByteArray newer("newer broken list");
        preset(QStringLiteral("sources.unreadable"), older);
        preset(QStringLiteral("sources"), newer);

        openStore();
        // The first opening finds "sources.unreadable" taken by a different value and uses
        // "sources.unreadable.2". The second finds its value already there and adds no third key.
        // The list under "sources" stays as it is, since nothing was saved.
        openStore(); // the same unreadable value again is not kept twice
        QCOMPARE(stored(QStringLiteral("sources.unreadable")).toByteArray(), older);
        QCOMPARE(stored(QStringLiteral("sources.unreadable.2")).toByteArray(), newer);
        QVERIFY(!stored(QStringLiteral("sources.unreadable.3")).isValid());
        QCOMPARE(stored(QStringLiteral("sources")).toByteArray(), newer);
    }

    void selectionAtStartUp_data()
    {
        QTest::addColumn<QVariant>("value");   // invalid: key missing
        QTest::addColumn<QString>("expected"); // empty: no selection, key removed

        // The canonical form is upper case without braces. Lower case is accepted and rewritten;
        // the form with braces is refused and its key removed.
        const QString id = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
        QTest::newRow("canonical") << QVariant(id) << id;
        QTest::newRow("lower case rewritten") << QVariant(id.toLower()) << id;
        QTest::newRow("missing") << QVariant() << "";
        QTest::newRow("not a uuid") << QVariant("camera one") << "";
        QTest::newRow("braces") << QVariant(QLatin1Char('{') + id + QLatin1Char('}')) << "";
        QTest::newRow("empty") << QVariant(QString()) << "";
    }

    void selectionAtStartUp()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        const QList<CameraSource> list = camerasWithGrid(QStringLiteral("tt"));
        preset(QStringLiteral("sources"), CameraSource::encodeList(list));
        if (value.isValid())
            preset(QStringLiteral("selectedSource"), value);

        auto store = openStore();
        if (expected.isEmpty()) {
            QVERIFY(!store->selectedID());
            QVERIFY(!settings()->contains(QStringLiteral("selectedSource")));
        } else {
            // The selected camera is gone: the selection stays, the first camera shows.
            QCOMPARE(store->selectedID(), std::optional(QUuid::fromString(expected)));
            QCOMPARE(stored(QStringLiteral("selectedSource")).toString(), expected);
        }
        QCOMPARE(store->selected()->id, list.first().id);
    }

    void setSelectedIDWritesAtOnce()
    {
        auto store = openStore();
        const QUuid id = store->add(SourceKind::mjpeg);
        QSignalSpy spy(store.get(), &SourceStore::selectedIDChanged);
        std::optional<QUuid> seen;
        // Reads the selection from inside the signal: a listener must already see the new value
        // when it is told of the change.
        connect(store.get(), &SourceStore::selectedIDChanged, this,
                [&] { seen = store->selectedID(); });

        store->setSelectedID(id);
        QCOMPARE(seen, std::optional(id));
        QCOMPARE(store->selected()->id, id);
        QVERIFY(fileBytes().contains("selectedSource=" + canonicalUuid(id).toLatin1()));

        store->setSelectedID(std::nullopt);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!seen);
        QVERIFY(!fileBytes().contains("selectedSource"));
    }

    void listChangesAreSavedAtOnce()
    {
        auto store = openStore();
        QSignalSpy spy(store.get(), &SourceStore::sourcesChanged);
        QList<CameraSource> seen;
        connect(store.get(), &SourceStore::sourcesChanged, this, [&] { seen = store->sources(); });

        QList<CameraSource> list = camerasWithGrid(QStringLiteral("tf-"));
        store->setSources(list);
        QCOMPARE(seen, list);
        // The INI format marks a byte array this way. Written as plain text, the list would be
        // read back as unreadable, like the "text, not bytes" row.
        QVERIFY(fileBytes().contains("@ByteArray([{"));
        QCOMPARE(stored(QStringLiteral("sources")).toByteArray(), CameraSource::encodeList(list));

        list[1].name = QStringLiteral("renamed by index");
        // One overload takes a position, the other finds the camera by its id and returns whether
        // it was there.
        store->setSource(1, list[1]);
        QCOMPARE(storedList(), list);
        list[2].url = QStringLiteral("rtsp://changed");
        QVERIFY(store->setSource(list[2]));
        QCOMPARE(storedList(), list);
        QCOMPARE(seen, list);
        QCOMPARE(spy.count(), 3);

        QVERIFY(!store->setSource(camera(QStringLiteral("stranger"))));
        // The list has positions 0 to 2, so 3 is ignored, and like the unknown id above it emits
        // no signal.
        store->setSource(3, camera(QStringLiteral("out of range")));
        QCOMPARE(spy.count(), 3);
        // The third camera is still undecided after reopening, because the other two are decided
        // and migration leaves such a list alone.
        QCOMPARE(openStore()->sources(), list);
    }

    void add_data()
    {
        QTest::addColumn<SourceKind>("kind");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<bool>("inGrid");
        // A new camera joins the grid while it has fewer than four members. Only true counts:
        // "tt-ft" has five cameras but three members, so the new one becomes the fourth, while
        // after "tttt" it stays out. Devices start mirrored and are named "Camera".
        QTest::newRow("device to empty grid") << SourceKind::device << ""
                                              << "Camera" << true << true;
        QTest::newRow("mjpeg, three members") << SourceKind::mjpeg << "tt-ft"
                                              << "New camera" << false << true;
        QTest::newRow("snapshot, four members") << SourceKind::snapshot << "tttt"
                                                << "New camera" << false << false;
        QTest::newRow("ffmpeg, five members") << SourceKind::ffmpeg << "ttttt"
                                              << "New camera" << false << false;
    }

    void add()
    {
        QFETCH(SourceKind, kind);
        QFETCH(QString, grid);
        QFETCH(QString, name);
        QFETCH(bool, mirror);
        QFETCH(bool, inGrid);
        preset(QStringLiteral("sources"), CameraSource::encodeList(camerasWithGrid(grid)));
        auto store = openStore();
        const auto selectedBefore = store->selectedID();

        const QUuid id = store->add(kind);
        const CameraSource added = store->sources().last();
        QCOMPARE(added.id, id);
        QCOMPARE(added.kind, kind);
        QCOMPARE(added.name, name);
        QCOMPARE(added.mirror, mirror);
        QCOMPARE(added.inGrid, std::optional(inGrid));
        QCOMPARE(added.interval, 2.0);
        QVERIFY(added.url.isEmpty() && added.deviceID.isEmpty() && !added.entity);
        // Adding does not select the new camera; the caller does that with the returned id.
        QCOMPARE(store->selectedID(), selectedBefore);
        QCOMPARE(storedList(), store->sources());
    }

    void remove_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("removed");  // -1: an id no camera has
        QTest::addColumn<int>("selected"); // -1: no selection
        QTest::addColumn<int>("result");   // position in the old list, -1: none
        QTest::addColumn<int>("selectedAfter");

        // The returned id and the stored selection follow different rules. remove() returns the
        // following camera, here position 3, or the previous one if the last was removed. A
        // selection that pointed at the removed camera moves to the first one left, here position
        // 0; another selection stays.
        QTest::newRow("third of four, selected") << 4 << 2 << 2 << 3 << 0;
        QTest::newRow("third of four, other selected") << 4 << 2 << 1 << 3 << 1;
        QTest::newRow("last") << 3 << 2 << -1 << 1 << -1;
        QTest::newRow("first, selected") << 3 << 0 << 0 << 1 << 1;
        QTest::newRow("only camera") << 1 << 0 << 0 << -1 << -1;
        // An id no camera has removes nothing and returns the first camera, but the list is still
        // written and the signal still sent.
        QTest::newRow("unknown id") << 3 << -1 << 1 << 0 << 1;
    }

    void remove()
    {
        QFETCH(int, count);
        QFETCH(int, removed);
        QFETCH(int, selected);
        QFETCH(int, result);
        QFETCH(int, selectedAfter);
        const QList<CameraSource> list = camerasWithGrid(QString(count, u't'));
        preset(QStringLiteral("sources"), CameraSource::encodeList(list));
        const QUuid id = removed >= 0 ? list.at(removed).id : QUuid::createUuid();
        tokens_->seed(canonicalUuid(id), QStringLiteral("token"));
        // When the first camera is the one removed, this overwrites the token seeded just above
        // under the same id, and the last check then expects it to be gone.
        tokens_->seed(canonicalUuid(list.first().id), QStringLiteral("kept"));
        auto store = openStore();
        if (selected >= 0)
            store->setSelectedID(list.at(selected).id);
        QFile::remove(path()); // shows that even an unchanged list is written again
        QSignalSpy spy(store.get(), &SourceStore::sourcesChanged);

        const std::optional<QUuid> next = store->remove(id);
        QCOMPARE(next, result < 0 ? std::nullopt : std::optional(list.at(result).id));

        QList<CameraSource> remaining = list;
        if (removed >= 0)
            remaining.removeAt(removed);
        QCOMPARE(store->sources(), remaining);
        QCOMPARE(storedList(), remaining);
        // For the only camera, storedList() would be empty even without a saved value; the key
        // shows that an empty list was really written.
        QVERIFY(settings()->contains(QStringLiteral("sources")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store->selectedID(),
                 selectedAfter < 0 ? std::nullopt : std::optional(list.at(selectedAfter).id));
        // The token goes off the GUI thread, soon after.
        QTRY_VERIFY(!tokens_->items().contains(canonicalUuid(id)));
        QCOMPARE(tokens_->items().contains(canonicalUuid(list.first().id)), list.first().id != id);
    }

    // Written under the user's locale, read under another: nothing stored depends on either.
    void storedValuesDoNotDependOnTheLocale_data()
    {
        QTest::addColumn<QByteArray>("writtenUnder");
        QTest::addColumn<QByteArray>("readUnder");
        QTest::newRow("German, then C") << QByteArray("de_DE.UTF-8") << QByteArray("C");
        QTest::newRow("C, then German") << QByteArray("C") << QByteArray("de_DE.UTF-8");
    }

    void storedValuesDoNotDependOnTheLocale()
    {
        QFETCH(QByteArray, writtenUnder);
        QFETCH(QByteArray, readUnder);
        const QLocale userLocale;
        const auto restore = qScopeGuard([userLocale] {
            std::setlocale(LC_ALL, "");
            // Has to follow setlocale(), which sets every category from the environment, the
            // numeric one included.
            useCNumericLocale();
            QLocale::setDefault(userLocale);
        });
        // Switches both Qt's default locale and that of the C library, since number formatting can
        // go through either. The section() call cuts "de_DE.UTF-8" to "de_DE" for QLocale;
        // setlocale() returns null when the system does not have the locale.
        const auto useLocale = [](const QByteArray& name) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name).section(u'.', 0, 0)));
            return std::setlocale(LC_ALL, name.constData()) != nullptr;
        };
        if (!useLocale(writtenUnder))
            QSKIP("The de_DE.UTF-8 locale is missing; the test session makes it.");

        CameraSource written = camera(QStringLiteral("Porch"), true);
        written.kind = SourceKind::snapshot;
        // A fractional value, because German writes 2.5 as "2,5"; a whole number would read the
        // same under both locales.
        written.interval = 2.5;
        {
            auto store = openStore();
            store->setSources({written});
            Preferences preferences{std::shared_ptr<QSettings>(settings())};
            preferences.setPopoverWidth(560.5);
            // A value with no short decimal form, so the exact comparison below also shows that no
            // digits are lost in the file.
            preferences.setAspect(written.id, 4.0 / 3.0);
        }

        QVERIFY(useLocale(readUnder));
        QCOMPARE(openStore()->sources(), QList{written});
        const Preferences preferences{std::shared_ptr<QSettings>(settings())};
        QCOMPARE(preferences.popoverWidth(), 560.5);
        QCOMPARE(preferences.aspect(written.id), std::optional(4.0 / 3.0));
    }

    void removeLeavesPersistedEmptyList()
    {
        auto store = openStore();
        // The first-run camera was not on disk before, so this is the first save. It must write an
        // empty list, otherwise the next opening would take the missing key for a first launch.
        store->remove(store->sources().first().id);
        QVERIFY(store->sources().isEmpty());
        QVERIFY(openStore()->sources().isEmpty());
        QVERIFY(!settings()->contains(QStringLiteral("selectedSource")));
    }

    void setInGrid()
    {
        const QList<CameraSource> list = camerasWithGrid(QStringLiteral("tf"));
        preset(QStringLiteral("sources"), CameraSource::encodeList(list));
        auto store = openStore();
        QSignalSpy spy(store.get(), &SourceStore::sourcesChanged);

        store->setInGrid(list[1].id, true);
        QCOMPARE(gridPattern(storedList()), QStringLiteral("tt"));
        QCOMPARE(store->gridSources().size(), 2);
        store->setInGrid(list[0].id, true); // unchanged, written again
        QCOMPARE(spy.count(), 2);

        // With the file deleted, an unknown id that caused any write would bring it back.
        QFile::remove(path());
        store->setInGrid(QUuid::createUuid(), false);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!QFile::exists(path()));
    }

    void gridSourcesKeepListOrder()
    {
        preset(QStringLiteral("sources"),
               CameraSource::encodeList(camerasWithGrid(QStringLiteral("tf-tt"))));
        auto store = openStore();
        QStringList names;
        for (const CameraSource& c : store->gridSources())
            names << c.name;
        // Both false and absent keep a camera out. The false one also keeps migration from filling
        // in cam2.
        QCOMPARE(names, QStringList({"cam0", "cam3", "cam4"}));
    }
};

VARNO_TEST_GUILESS_MAIN(TestSourceStore)
#include "test_source_store.moc"
