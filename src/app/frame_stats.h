#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

class QWidget;
class StreamController;
class Viewer;

// Counts the pictures each camera on screen delivers, for the benchmarks, and writes the counts to
// a file when it ends: one line per camera, "<pictures>\t<seconds from first to last>\t<name>\t
// <milliseconds from the window showing to the first picture>\t<milliseconds from the latest
// showing to the first paint of a picture>\t<milliseconds from the latest showing to the first
// picture after it>" (-1 when no watched window showed before it, or nothing followed). A painted
// picture may be the remembered one, so when the window shows again the last two columns tell
// how soon it shows a picture and how soon a new one. Made only when the VARNO_STATS_FILE
// environment variable names that file. GUI thread only.
class FrameStats : public QObject
{
    Q_OBJECT

public:
    FrameStats(Viewer& viewer, QString path, QObject* parent = nullptr);
    ~FrameStats() override;

    // Times each camera's first picture and paint from the latest time `window` showed.
    void timeFrom(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Count
    {
        QString name;
        qint64 pictures = 0;
        qint64 firstMs = 0;
        qint64 lastMs = 0;
        qint64 firstAfterShownMs = -1;
        qint64 paintAfterLatestShowMs = -1;
        qint64 pictureAfterLatestShowMs = -1;
    };

    void shown();
    void painted(const QObject& widget);

    void watch(StreamController* stream);
    void count(const StreamController& stream);
    void write() const;

    Viewer& viewer_;
    QString path_;
    QElapsedTimer clock_;
    qint64 shownMs_ = -1;
    QSet<QObject*> windows_;
    QSet<StreamController*> watched_;
    QHash<QUuid, Count> counts_;
};
