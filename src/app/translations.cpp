#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// A catalogue of the language itself or of one of its regions: "de_DE" finds varno_de_DE.qm,
// then varno_de.qm. The application object owns it, so that it outlives every text.
std::unique_ptr<QTranslator> load(const QLocale& language, const QString& name,
                                  const QString& folder)
{
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(language, name, QStringLiteral("_"), folder))
        return nullptr;
    return translator;
}

} // namespace

QString installTranslations(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        const QLocale language(name);
        // The texts are English already: a user who puts English before another language
        // (LANGUAGE=en:de) gets English, not the next language's catalogue.
        if (language.language() == QLocale::English)
            break;
        std::unique_ptr<QTranslator> own =
            load(language, QStringLiteral("varno"), QStringLiteral(":/i18n"));
        if (!own)
            continue;
        // Qt's first: the catalogue installed last is asked first. Without Qt's (its package is
        // not installed), only the standard buttons stay English.
        if (std::unique_ptr<QTranslator> qt =
                load(language, QStringLiteral("qtbase"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt.release());
        QCoreApplication::installTranslator(own.release());
        return QLocale::languageToCode(language.language());
    }
    return QStringLiteral("en");
}
