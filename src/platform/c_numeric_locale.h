#pragma once

// libmpv refuses to start ("Non-C locale detected") unless the C library formats numbers the C
// way, and QApplication takes the C library's locale from the environment: on a desktop set to
// de_DE.UTF-8 or en_US.UTF-8 every played stream would fail. Numbers the user sees are formatted
// by QLocale, which this does not touch.
//
// Call once, right after the application object is made and before any thread starts: the C
// library's locale is process-wide and not safe to change while other threads read it.
void useCNumericLocale();
