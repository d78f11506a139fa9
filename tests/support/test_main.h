#pragma once

#include "net/camera_relay.h"
#include "platform/c_numeric_locale.h"

#include <QtTest>

// QTEST_MAIN and QTEST_GUILESS_MAIN, with the numeric locale and the proxy exception for the relay
// that Varno's own main() sets, so that tests run libmpv and ffmpeg as the program does.
#define VARNO_TEST_MAIN(TestObject)                                                                \
    QTEST_MAIN_WRAPPER(TestObject, CameraRelay::keepLoopbackOffProxies();                          \
                       QTEST_MAIN_SETUP() useCNumericLocale();)
#define VARNO_TEST_GUILESS_MAIN(TestObject)                                                        \
    QTEST_MAIN_WRAPPER(TestObject, CameraRelay::keepLoopbackOffProxies();                          \
                       QTEST_QAPP_SETUP(QCoreApplication) useCNumericLocale();)
