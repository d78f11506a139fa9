#pragma once

#include "stream/pipeline.h"
#include "stream/video_surface.h"

#include <QList>
#include <QUuid>

#include <memory>

// Pipelines for tests that drive a controller by hand: every pipeline a controller makes is
// recorded with the sink it was given, so a test can deliver pictures and failures as that
// pipeline would. Inert pipelines do nothing by themselves; with `real` the camera's own pipeline
// runs as well. GUI thread only.
class RecordingPipelines
{
public:
    // A surface that paints one colour, for pipelines that publish a player or capture session.
    class Surface final : public VideoSurface
    {
    public:
        bool hasPicture() const override { return true; }
        void paint(QPainter& painter, const QRectF& box, bool fill, bool mirror) override;
        QImage currentPicture() const override;
    };

    struct Record
    {
        PipelineContext context;
        bool alive = true;
        // Every bound handed to the running pipeline after its start.
        QList<std::optional<int>> resizes;
        // The camera's own size as the pipeline reports it, when a test sets one; otherwise the
        // real pipeline's.
        QSize ownSize;
        Surface surface; // owned by the pipeline's record, published only when a test says so
    };

    explicit RecordingPipelines(bool real = false) : real_(real) {}

    PipelineFactory factory();

    QList<std::shared_ptr<Record>> records() const { return records_; }
    // The sink of the newest pipeline, or of the newest one made for this camera; null if none.
    const PipelineSink* last() const;
    const PipelineSink* of(const QUuid& camera) const;

private:
    bool real_;
    QList<std::shared_ptr<Record>> records_;
};
