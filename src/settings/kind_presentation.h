#pragma once

#include "sources/source_kind.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

// How the settings window shows a camera kind: a title, a symbol and a badge colour, the same in
// the sidebar rows, the add menu, the editor's "Type" picker and the preview header, and what the
// editor shows for it. The camera record carries none of it; what the core knows of a kind is in
// sourceKindTable. GUI thread only.
namespace KindPresentation {

struct Row
{
    SourceKind kind;
    const char* title; // translated in the "Kinds" context
    const char* symbol;
    QRgb badgeColor;
    // The editor's lines under the connection fields, with example addresses.
    QString (*connectionHelp)();
    const char* addressPlaceholder;
    const char* tokenPlaceholder; // translated in the "SourceEditor" context
    // The editor lists the server's cameras to choose from once there is a token.
    bool picksEntity = false;
    // The editor shows the refresh interval.
    bool showsInterval = false;
    // The editor warns when no ffmpeg program is found.
    bool needsFFmpeg = false;
};

const Row& row(SourceKind kind);

QString title(SourceKind kind);
QString symbol(SourceKind kind);
QColor badgeColor(SourceKind kind);
// The editor's help under the connection fields, with the grid address's line for the kinds
// that take one.
QString helpText(SourceKind kind);
QString addressPlaceholder(SourceKind kind);
QString tokenPlaceholder(SourceKind kind);

// The symbol in white at half `size`, on a rounded square (corner radius `size` × 0.24) filled
// with a light-to-dark gradient of `colour`, for a device pixel ratio of `ratio`.
QPixmap badge(const QString& symbol, const QColor& colour, qreal size, qreal radius, qreal ratio);
// The badge of a kind.
QPixmap badge(SourceKind kind, qreal size, qreal ratio);

} // namespace KindPresentation

// A kind's badge as a widget of `size` × `size`. GUI thread only.
class KindIcon : public QWidget
{
    Q_OBJECT

public:
    KindIcon(SourceKind kind, int size, QWidget* parent = nullptr);

    SourceKind kind() const { return kind_; }
    void setKind(SourceKind kind);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SourceKind kind_;
    int size_;
};
