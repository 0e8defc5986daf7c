#include "main_window.h"
#include "translations.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QIcon>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char* const kUsage = "Aufruf: fluxel [--help] [--version] [--] [BILD.png]\n"
                           "Öffnet das Fenster von Fluxel, das fraktale Wolkenbilder zeichnet, und\n"
                           "darin ein Bild, das Fluxel gespeichert hat, wenn eines angegeben ist.\n"
                           "Bilder ohne Fenster schreibt fluxel-render (siehe fluxel-render --help).\n";

// Qt ends the program with a long message of its own when it finds no
// display; while the application starts, that becomes one clear line, which
// names the platform's first complaint (as "could not connect to display :1").
bool starting = true;
QtMessageHandler qtHandler = nullptr;
QByteArray platformComplaint;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (starting && type == QtFatalMsg) {
        const QByteArray reason = platformComplaint.isEmpty() ? QByteArray() : "; " + platformComplaint;
        std::fprintf(stderr,
                     "fluxel: keine grafische Oberfläche erreichbar (DISPLAY oder WAYLAND_DISPLAY%s); "
                     "Bilder ohne Fenster schreibt fluxel-render.\n",
                     reason.constData());
        _exit(2);
    }
    if (starting && context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) {
        if (platformComplaint.isEmpty())
            platformComplaint = message.simplified().toUtf8();
        return;
    }
    qtHandler(type, context, message);
}

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("fluxel " FLUXEL_VERSION "\nLicense GPL-3.0-or-later\n", stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        }
    }

    qtHandler = qInstallMessageHandler(OnQtMessage);
    QApplication application(argc, argv);
    starting = false;
    // Qt has taken its own options out of the arguments; what is left is a
    // picture to open, after "--" even one whose name starts with "-", or a
    // mistake.
    const char* picture = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnded && std::strcmp(argv[i], "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if ((!optionsEnded && argv[i][0] == '-') || picture) {
            std::fprintf(stderr, "fluxel: unbekanntes Argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
        picture = argv[i];
    }
    InstallGermanQtTranslations(application);
    // The title of message boxes. No display name is set: Qt would append it
    // to the window caption.
    QApplication::setApplicationName("Fluxel");
    QApplication::setDesktopFileName("org.example.fluxel");
    QApplication::setWindowIcon(QIcon(":/fluxel.png"));

    MainWindow window;
    if (picture)
        window.openOnStart(QFile::decodeName(picture));
    window.show();
    return application.exec();
}
