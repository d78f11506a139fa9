#include "stream/player_pipeline.h"

#include "frames/messages.h"
#include "sources/text_cleanup.h"
#include "stream/played_stream.h"

PlayerPipeline::PlayerPipeline(PipelineContext context)
{
    const QUrl url(trimmedBlanks(context.source.url), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        context.sink.fail(Messages::addressNotValid(), false);
        return;
    }
    stream_ =
        std::make_unique<PlayedStream>(url, context.source.headers(context.token), context.sink);
}

PlayerPipeline::~PlayerPipeline() = default;
