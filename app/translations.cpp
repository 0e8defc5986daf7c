/*
 * Loads Qt's German qtbase catalogue from Qt's translations folder and installs it only where
 * loading succeeds.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallGermanQtTranslations(QCoreApplication& application)
{
    // Parented to the application, so it lives until the application ends.
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}
