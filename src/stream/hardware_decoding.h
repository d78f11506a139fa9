#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Which VA-API render node ffmpeg decodes camera video on, if any: the first node on which ffmpeg
// can open a VA-API device. Found once, off the GUI thread; "VARNO_HWDEC=no" in the environment
// turns hardware decoding off. A machine without render nodes needs no check at all.
//
// Threads: node() on the GUI thread, which is where its answer arrives. The check runs on a
// worker thread of the global pool.
class HardwareDecoding : public std::enable_shared_from_this<HardwareDecoding>
{
public:
    using ListNodes = std::function<QStringList()>;
    // Whether a VA-API device opens on the node; may take a while.
    using CheckNode = std::function<bool(const QString& node)>;
    using Answer = std::function<void(std::optional<QString> node)>;

    HardwareDecoding(ListNodes listNodes, CheckNode checkNode);

    // This machine's render nodes, checked with the ffmpeg program that runs cameras.
    static std::shared_ptr<HardwareDecoding> system();
    // No hardware, never a check: for callers that must not depend on the machine.
    static std::shared_ptr<HardwareDecoding> none();

    // The blocking search itself. Any thread.
    static std::optional<QString> find(const ListNodes& listNodes, const CheckNode& checkNode);

    // Calls `answer` with the node, at once when it is known, else once the check is done, and
    // never after `context` is gone.
    void node(QObject* context, Answer answer);

private:
    void known(std::optional<QString> node);

    ListNodes listNodes_;
    CheckNode checkNode_;
    bool checking_ = false;
    std::optional<std::optional<QString>> node_;
    std::vector<std::pair<QPointer<QObject>, Answer>> waiting_;
};
