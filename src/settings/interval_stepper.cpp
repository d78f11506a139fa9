#include "settings/interval_stepper.h"

#include <QLineEdit>

#include <cmath>

IntervalStepper::IntervalStepper(QWidget* parent) : QDoubleSpinBox(parent)
{
    setRange(0.5, 60);
    setSingleStep(0.5);
    setDecimals(1);
    setSuffix(QStringLiteral(" s"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setKeyboardTracking(false);
}

void IntervalStepper::setAccessibleNames(const QString& name)
{
    setAccessibleName(name);
    lineEdit()->setAccessibleName(name);
}

QString IntervalStepper::label(double seconds) const
{
    return textFromValue(seconds) + suffix();
}

QString IntervalStepper::textFromValue(double value) const
{
    return locale().toString(value, 'g', QLocale::FloatingPointShortest);
}

double IntervalStepper::valueFromText(const QString& text) const
{
    QString number = text;
    number.remove(suffix()).remove(QLatin1Char(' '));
    const double value = locale().toDouble(number);
    return std::clamp(std::round(value * 2) / 2, minimum(), maximum());
}

QValidator::State IntervalStepper::validate(QString& text, int& pos) const
{
    QString number = text;
    number.remove(suffix());
    number = number.trimmed();
    if (number.isEmpty())
        return QValidator::Intermediate;
    bool ok = false;
    locale().toDouble(number, &ok);
    Q_UNUSED(pos);
    return ok ? QValidator::Acceptable : QValidator::Invalid;
}
