#include "popover/ptz_pad.h"

#include <QGridLayout>
#include <QMenu>
#include <QToolButton>

namespace {

using Direction = PtzControl::Direction;

struct ButtonFace
{
    Direction direction;
    const char* name;
    const char* glyph;
    int row;
    int column;
};

// The names are the buttons' tool tips and what a screen reader calls them.
constexpr ButtonFace faces[] = {
    //: Button of the pan and tilt pad over a movable camera's picture: turns the camera up.
    {Direction::tiltUp, QT_TRANSLATE_NOOP("PtzPad", "Tilt Up"), "▲", 0, 1},
    //: Button of the pan and tilt pad over a movable camera's picture: turns the camera left.
    {Direction::panLeft, QT_TRANSLATE_NOOP("PtzPad", "Pan Left"), "◀", 1, 0},
    //: Button of the pan and tilt pad over a movable camera's picture: turns the camera right.
    {Direction::panRight, QT_TRANSLATE_NOOP("PtzPad", "Pan Right"), "▶", 1, 2},
    //: Button of the pan and tilt pad over a movable camera's picture: turns the camera down.
    {Direction::tiltDown, QT_TRANSLATE_NOOP("PtzPad", "Tilt Down"), "▼", 2, 1},
    //: Button of the pan and tilt pad over a movable camera's picture: the camera's own zoom.
    {Direction::zoomIn, QT_TRANSLATE_NOOP("PtzPad", "Zoom In"), "+", 0, 3},
    //: Button of the pan and tilt pad over a movable camera's picture: the camera's own zoom.
    {Direction::zoomOut, QT_TRANSLATE_NOOP("PtzPad", "Zoom Out"), "−", 2, 3},
};

} // namespace

PtzPad::PtzPad(PtzControl* control, QWidget* parent)
    : QWidget(parent), control_(control), presets_(new QToolButton)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "PtzPad { background: rgba(0, 0, 0, 110); border-radius: 8px; }"
        "QToolButton { color: white; background: transparent; border: none; min-width: 22px;"
        " min-height: 22px; } QToolButton:pressed { background: rgba(255, 255, 255, 60); }"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(0);
    for (const ButtonFace& face : faces) {
        auto* button = new QToolButton;
        const QString name = tr(face.name);
        button->setText(QString::fromUtf8(face.glyph));
        button->setToolTip(name);
        button->setAccessibleName(name);
        button->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(button, face.row, face.column);
        buttons_.append({face.direction, button});
        const Direction direction = face.direction;
        connect(button, &QToolButton::pressed, this, [this, direction] {
            if (control_)
                control_->press(direction);
        });
        connect(button, &QToolButton::released, this, [this] {
            if (control_)
                control_->release();
        });
    }
    //: Menu button under the pan and tilt pad: the positions stored in the camera. Short.
    presets_->setText(tr("Presets"));
    //: What a screen reader calls the Presets menu button under the pan and tilt pad.
    presets_->setAccessibleName(tr("Presets"));
    //: Tool tip of the Presets menu button under the pan and tilt pad.
    presets_->setToolTip(tr("Presets"));
    presets_->setPopupMode(QToolButton::InstantPopup);
    presets_->setFocusPolicy(Qt::NoFocus);
    presets_->setMenu(new QMenu(presets_));
    grid->addWidget(presets_, 3, 0, 1, 4);
    if (control_)
        connect(control_, &PtzControl::presetsChanged, this, &PtzPad::refreshPresets);
    refreshPresets();
}

QToolButton* PtzPad::button(PtzControl::Direction direction) const
{
    for (const auto& [d, button] : buttons_) {
        if (d == direction)
            return button;
    }
    return nullptr;
}

void PtzPad::refreshPresets()
{
    QMenu* menu = presets_->menu();
    menu->clear();
    const QList<OnvifMessages::Preset> presets =
        control_ ? control_->presets() : QList<OnvifMessages::Preset>();
    for (const OnvifMessages::Preset& preset : presets) {
        const QString token = preset.token;
        connect(menu->addAction(preset.name.isEmpty() ? token : preset.name), &QAction::triggered,
                this, [this, token] {
                    if (control_)
                        control_->gotoPreset(token);
                });
    }
    presets_->setVisible(!presets.isEmpty());
    adjustSize();
}
