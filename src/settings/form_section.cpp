#include "settings/form_section.h"

#include "widgets/type_scale.h"

#include <QLabel>
#include <QVBoxLayout>

FormSection::FormSection(const QString& heading, QWidget* parent)
    : QWidget(parent), footer_(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!heading.isEmpty()) {
        auto* title = new QLabel(heading);
        QFont font = scaledFont(TextStyle::callout, this->font());
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        title->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(title);
    }

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("formBox"));
    box->setFrameShape(QFrame::StyledPanel);
    box->setBackgroundRole(QPalette::Base);
    box->setAutoFillBackground(true);
    body_ = new QVBoxLayout(box);
    body_->setContentsMargins(12, 10, 12, 10);
    body_->setSpacing(8);
    layout->addWidget(box);

    footer_->setFont(scaledFont(TextStyle::caption, font()));
    footer_->setForegroundRole(QPalette::PlaceholderText);
    footer_->setWordWrap(true);
    footer_->setTextFormat(Qt::PlainText);
    footer_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    footer_->setContentsMargins(4, 0, 4, 0);
    footer_->hide();
    layout->addWidget(footer_);
}

void FormSection::setFooter(const QString& text)
{
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}
