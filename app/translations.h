#pragma once

class QCoreApplication;

// Qt's own texts (dialog buttons, shortcut names) in German, like the
// program's, whatever the system's language.
void InstallGermanQtTranslations(QCoreApplication& application);
