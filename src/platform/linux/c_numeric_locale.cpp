#include "platform/c_numeric_locale.h"

#include <clocale>

void useCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}
