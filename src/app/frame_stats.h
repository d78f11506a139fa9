#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

class StreamController;
class Viewer;

// Counts the pictures each camera on screen delivers, for the benchmarks, and writes the counts to
// a file when it ends: one line per camera, "<pictures>\t<seconds from first to last>\t<name>".
// Made only when the VARNO_STATS_FILE environment variable names that file. GUI thread only.
class FrameStats : public QObject
{
    Q_OBJECT

public:
    FrameStats(Viewer& viewer, QString path, QObject* parent = nullptr);
    ~FrameStats() override;

private:
    struct Count
    {
        QString name;
        qint64 pictures = 0;
        qint64 firstMs = 0;
        qint64 lastMs = 0;
    };

    void watch(StreamController* stream);
    void count(const StreamController& stream);
    void write() const;

    Viewer& viewer_;
    QString path_;
    QElapsedTimer clock_;
    QSet<StreamController*> watched_;
    QHash<QUuid, Count> counts_;
};
