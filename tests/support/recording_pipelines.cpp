#include "support/recording_pipelines.h"

#include <QPainter>

namespace {

class RecordedPipeline final : public Pipeline
{
public:
    RecordedPipeline(std::shared_ptr<RecordingPipelines::Record> record,
                     std::unique_ptr<Pipeline> real)
        : record_(std::move(record)), real_(std::move(real))
    {
    }
    ~RecordedPipeline() override { record_->alive = false; }

    void setMaxPixelSize(std::optional<int> size) override
    {
        record_->resizes.append(size);
        if (real_)
            real_->setMaxPixelSize(size);
    }
    bool restartsToResize() const override { return real_ && real_->restartsToResize(); }
    QSize ownSize() const override
    {
        if (!record_->ownSize.isEmpty() || !real_)
            return record_->ownSize;
        return real_->ownSize();
    }

private:
    std::shared_ptr<RecordingPipelines::Record> record_;
    std::unique_ptr<Pipeline> real_;
};

} // namespace

void RecordingPipelines::Surface::paint(QPainter& painter, const QRectF& box, bool, bool)
{
    painter.fillRect(box, Qt::green);
}

QImage RecordingPipelines::Surface::currentPicture() const
{
    QImage picture(16, 9, QImage::Format_RGB32);
    picture.fill(Qt::green);
    return picture;
}

PipelineFactory RecordingPipelines::factory()
{
    return [this](PipelineContext context) -> std::unique_ptr<Pipeline> {
        auto record = std::make_shared<Record>(context);
        records_.append(record);
        return std::make_unique<RecordedPipeline>(record, real_ ? makePipeline(std::move(context))
                                                                : nullptr);
    };
}

const PipelineSink* RecordingPipelines::last() const
{
    return records_.isEmpty() ? nullptr : &records_.last()->context.sink;
}

const PipelineSink* RecordingPipelines::of(const QUuid& camera) const
{
    for (auto it = records_.crbegin(); it != records_.crend(); ++it) {
        if ((*it)->context.source.id == camera)
            return &(*it)->context.sink;
    }
    return nullptr;
}
