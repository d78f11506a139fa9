#pragma once

#include "net/digest_challenge.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// What each camera asked for when it challenged a request, kept for the life of the process, so
// that its later requests and reconnections answer at once instead of meeting the 401 again.
// Cameras are named by the key CameraPolicy gives their requests. Thread-safe: MJPEG connections
// ask from their own threads.
class ChallengeMemory
{
public:
    static ChallengeMemory& shared();

    // The answer to give: Basic when `digest` is none, else Digest to that challenge with the
    // next nonce count (taken here, so no two answers share one).
    struct Answer
    {
        std::optional<DigestChallenge> digest;
        quint32 count = 0;
    };

    // The camera takes Basic: it offered nothing else, or answered 401 without any challenge.
    void rememberBasic(const QString& camera);
    // The camera takes Digest, lately with this challenge (a new nonce counts from 1 again); the
    // answer to it.
    Answer rememberDigest(const QString& camera, const DigestChallenge& challenge);
    // The camera refused an answer to a challenge it had just sent: its next request starts
    // without one, rather than spend a try of the password on an old nonce.
    void forget(const QString& camera);
    // None when the camera has not asked for anything yet.
    std::optional<Answer> nextAnswer(const QString& camera);

private:
    std::mutex mutex_;
    QHash<QString, Answer> asked_;
};
