/*
 * Doubles each ampersand: "A & B" becomes "A && B".
 */
#include "widgets/menu_text.h"

QString literalMenuText(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
