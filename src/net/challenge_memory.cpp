#include "net/challenge_memory.h"

ChallengeMemory& ChallengeMemory::shared()
{
    static ChallengeMemory memory;
    return memory;
}

void ChallengeMemory::rememberBasic(const QString& camera)
{
    std::lock_guard lock(mutex_);
    asked_.insert(camera, Answer{});
}

ChallengeMemory::Answer ChallengeMemory::rememberDigest(const QString& camera,
                                                        const DigestChallenge& challenge)
{
    std::lock_guard lock(mutex_);
    Answer& answer = asked_[camera];
    if (!answer.digest || answer.digest->nonce != challenge.nonce)
        answer.count = 0;
    answer.digest = challenge;
    ++answer.count;
    return answer;
}

void ChallengeMemory::forget(const QString& camera)
{
    std::lock_guard lock(mutex_);
    asked_.remove(camera);
}

std::optional<ChallengeMemory::Answer> ChallengeMemory::nextAnswer(const QString& camera)
{
    std::lock_guard lock(mutex_);
    const auto found = asked_.find(camera);
    if (found == asked_.end())
        return std::nullopt;
    if (found->digest)
        ++found->count;
    return *found;
}
