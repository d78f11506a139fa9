// Whatever the bytes and however they are cut, the parser must not crash, must return only
// FF D8 ... FF D9 pictures, and must agree with one feed of the whole input and with the plain
// byte walk fed the same chunks.
#include "fuzz_support.h"
#include "support/jpeg_walk_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView stream = fuzz::bytesOf(data, size);
    const QString difference =
        checkChunkedFeed(stream, fuzz::chunkSizes(fuzz::seedOf(stream), stream.size()));
    if (!difference.isEmpty())
        fuzz::fail(difference);
    return 0;
}
