#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

// One section of a grouped form, as the settings pages lay them out: an optional heading over a
// box with a light background, and an optional footer under it. GUI thread only.
class FormSection : public QWidget
{
    Q_OBJECT

public:
    explicit FormSection(const QString& heading = {}, QWidget* parent = nullptr);

    // Where the section's rows go.
    QVBoxLayout* body() const { return body_; }
    // Wrapping, selectable secondary text under the box; hidden while empty.
    void setFooter(const QString& text);
    QLabel* footer() const { return footer_; }

private:
    QVBoxLayout* body_;
    QLabel* footer_;
};
