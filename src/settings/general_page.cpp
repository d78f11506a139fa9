#include "settings/general_page.h"

#include "settings/form_section.h"
#include "widgets/symbols.h"
#include "widgets/type_scale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int iconSize = 52;

} // namespace

GeneralPage::GeneralPage(Preferences preferences, std::unique_ptr<LoginItem> loginItem,
                         QWidget* parent)
    : QWidget(parent), preferences_(std::move(preferences)), loginItem_(std::move(loginItem))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(18);
    column->addWidget(makeHeader());
    column->addWidget(makeWindowSection());
    column->addWidget(makeStartupSection());
    column->addWidget(makeHowToSection());
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    //: What a screen reader calls the General page of the settings window.
    scroll->setAccessibleName(tr("General settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

GeneralPage::~GeneralPage() = default;

QString GeneralPage::versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    //: Under the program's name at the top of the General page of the settings. %1: the version
    //: number.
    return tr("Version %1").arg(version.isEmpty() ? QStringLiteral("1.0") : version);
}

QWidget* GeneralPage::makeHeader()
{
    auto* section = new FormSection;
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->setContentsMargins(0, 4, 0, 4);

    auto* icon = new QLabel;
    icon->setPixmap(QIcon(QStringLiteral(":/icons/varno.svg")).pixmap(iconSize, iconSize));
    icon->setFixedSize(iconSize, iconSize);
    //: What a screen reader calls the program's icon at the top of the General page of the
    //: settings.
    icon->setAccessibleName(tr("Varno icon"));
    row->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    //: The program's name at the top of the General page of the settings.
    auto* name = new QLabel(tr("Varno"));
    QFont nameFont = scaledFont(TextStyle::title2, font());
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    auto* version = new QLabel(versionText());
    version->setObjectName(QStringLiteral("version"));
    version->setForegroundRole(QPalette::PlaceholderText);
    texts->addStretch();
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addStretch();
    row->addLayout(texts, 1);
    section->body()->addLayout(row);
    return section;
}

QWidget* GeneralPage::makeWindowSection()
{
    //: Heading of a section of the General page of the settings: the popup's size.
    auto* section = new FormSection(tr("Window"));
    auto* row = new QHBoxLayout;
    //: Label before the four size buttons (Small … Extra Large) of the popup, on the General page
    //: of the settings.
    auto* label = new QLabel(tr("Size"));
    row->addWidget(label);
    row->addStretch();

    // A segmented control: buttons side by side, at most one of them down.
    sizeGroup_ = new QButtonGroup(this);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    const double stored = preferences_.popoverWidth();
    for (int i = 0; i < int(sizes.size()); ++i) {
        auto* button = new QPushButton(tr(sizes[i].label));
        button->setCheckable(true);
        //: What a screen reader calls one of the popup's size buttons. %1: Small, Medium, Large or
        //: Extra Large.
        button->setAccessibleName(tr("Size: %1").arg(button->text()));
        button->setChecked(std::abs(stored - sizes[i].width) < 0.001);
        sizeGroup_->addButton(button, i);
        segments->addWidget(button);
    }
    // An exclusive group may start with no segment down: a stored width of none of the four.
    connect(sizeGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { preferences_.setPopoverWidth(sizes[id].width); });
    label->setBuddy(sizeGroup_->button(0));
    row->addLayout(segments);
    section->body()->addLayout(row);
    return section;
}

QWidget* GeneralPage::makeStartupSection()
{
    //: Heading of a section of the General page of the settings.
    auto* section = new FormSection(tr("Startup"));
    //: Check box on the General page of the settings: starts Varno when the user logs in to the
    //: desktop.
    openAtLogin_ = new QCheckBox(tr("Open at login"));
    //: What a screen reader calls the check box that starts Varno at login.
    openAtLogin_->setAccessibleName(tr("Open at login"));
    openAtLogin_->setChecked(loginItem_ && loginItem_->isEnabled());
    loginError_ = new QLabel;
    loginError_->setObjectName(QStringLiteral("loginError"));
    loginError_->setWordWrap(true);
    loginError_->setTextFormat(Qt::PlainText);
    QPalette red = loginError_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 59, 48));
    loginError_->setPalette(red);
    loginError_->hide();
    section->body()->addWidget(openAtLogin_);
    section->body()->addWidget(loginError_);
    // Only the user's changes register or unregister, not the value read at start.
    connect(openAtLogin_, &QCheckBox::toggled, this, &GeneralPage::changeOpenAtLogin);
    return section;
}

void GeneralPage::changeOpenAtLogin(bool enabled)
{
    const std::optional<QString> error =
        loginItem_ ? loginItem_->setEnabled(enabled)
                   //: Shown in red under the "Open at login" check box when the desktop offers no
                   //: way to start programs at login.
                   : std::optional<QString>(tr("Opening at login is not available."));
    loginError_->setText(error.value_or(QString()));
    loginError_->setVisible(error.has_value());
}

QWidget* GeneralPage::makeHowToSection()
{
    //: Heading of the last section of the General page of the settings: what the clicks do.
    auto* section = new FormSection(tr("How to Use"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);

    const auto addRow = [&](QWidget* label, const QString& explanation) {
        const int row = grid->rowCount();
        auto* text = new QLabel(explanation);
        text->setForegroundRole(QPalette::PlaceholderText);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setWordWrap(true);
        grid->addWidget(label, row, 0);
        grid->addWidget(text, row, 1);
    };
    //: Left column of the "How to Use" section: a click on the tray icon.
    auto* click = new QLabel(tr("Click"));
    //: Right column of the "How to Use" section, beside "Click": what a click on the tray icon
    //: does.
    addRow(click, tr("Opens the picture; click outside to close it"));
    //: Left column of the "How to Use" section: a right click on the tray icon.
    auto* rightClick = new QLabel(tr("Right-click"));
    //: Right column of the "How to Use" section, beside "Right-click": what the tray icon's menu
    //: holds.
    addRow(rightClick, tr("Pick a camera, multi-camera view, settings"));

    auto* gridButton = new QWidget;
    auto* inline_ = new QHBoxLayout(gridButton);
    inline_->setContentsMargins(0, 0, 0, 0);
    inline_->setSpacing(0);
    auto* symbol = new QLabel;
    const int side = fontMetrics().height() - 2;
    symbol->setPixmap(
        Symbols::icon(QStringLiteral("square.grid.2x2"), palette().color(QPalette::WindowText))
            .pixmap(side, side));
    inline_->addWidget(symbol);
    //: Left column of the "How to Use" section: follows the grid symbol (four squares), together
    //: naming the popup's grid button. Mind the leading space, or use none, as the language joins a
    //: symbol to a word.
    inline_->addWidget(new QLabel(tr(" button")));
    inline_->addStretch();
    //: What a screen reader calls the grid symbol and the word after it in the "How to Use"
    //: section.
    gridButton->setAccessibleName(tr("Grid button"));
    //: Right column of the "How to Use" section, beside the grid button: what it does.
    addRow(gridButton, tr("Switches between one camera and the grid"));
    //: Left column of the "How to Use" section: a click on a camera of the multi-camera view.
    auto* tileClick = new QLabel(tr("Click a grid tile"));
    //: Right column of the "How to Use" section, beside "Click a grid tile".
    addRow(tileClick, tr("Enlarges that camera"));
    section->body()->addLayout(grid);
    return section;
}

QList<QAbstractButton*> GeneralPage::sizeButtons() const
{
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < int(sizes.size()); ++i)
        buttons.append(sizeGroup_->button(i));
    return buttons;
}
