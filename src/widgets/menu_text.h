#pragma once

#include <QString>

// A camera's name as the text of a menu entry: names come from the user, so an "&" shows as
// itself instead of marking a keyboard accelerator.
QString literalMenuText(const QString& text);
