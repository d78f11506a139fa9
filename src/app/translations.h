#pragma once

#include <QString>
#include <QStringList>

// Varno's texts are written in English; a catalogue per language translates them
// (translations/varno_<language>.ts, compiled into the program under :/i18n). This walks the
// user's UI languages in the desktop's order of preference (QLocale::system().uiLanguages(): on
// Linux LANGUAGE, else LC_ALL, LC_MESSAGES or LANG) and takes the first that Varno speaks: English
// needs no catalogue; for another language it installs Varno's catalogue and Qt's own for that
// language (qtbase_<language>.qm from Qt's translations folder: the standard buttons, the help
// text's headings, Qt's network errors), when Qt's is installed. A language without a catalogue
// is passed over; when none has one, Varno stays English.
//
// Returns the language in use, as a name QLocale reads ("de", "en"). Call once, right after the
// application object is made and before any text is built. GUI thread only.
QString installTranslations(const QStringList& uiLanguages);
