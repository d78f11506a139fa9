#pragma once

#include "platform/c_numeric_locale.h"

#include <QtTest>

// QTEST_MAIN and QTEST_GUILESS_MAIN, with the numeric locale Varno's own main() sets, so that
// tests run libmpv under the user's locale as the program does.
#define VARNO_TEST_MAIN(TestObject)                                                                \
    QTEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP() useCNumericLocale();)
#define VARNO_TEST_GUILESS_MAIN(TestObject)                                                        \
    QTEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication) useCNumericLocale();)
