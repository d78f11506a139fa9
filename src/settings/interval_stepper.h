#pragma once

#include <QDoubleSpinBox>

// The snapshot interval: 0.5 to 60 seconds in steps of 0.5, shown without trailing zeros ("2 s",
// "2.5 s"). A typed value is rounded to the nearest step. GUI thread only.
class IntervalStepper : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit IntervalStepper(QWidget* parent = nullptr);

    // Names the stepper and the text field inside it, which is what takes the focus.
    void setAccessibleNames(const QString& name);

    // The label of a value, e.g. "0.5 s".
    QString label(double seconds) const;

protected:
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};
