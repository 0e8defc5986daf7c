#include "main_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    // The picture is drawn pixel for pixel: no scaling for high-density
    // screens, whatever the environment asks for.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");

    QApplication application(argc, argv);
    // The title of message boxes. No display name is set: Qt would append it
    // to the window caption.
    QApplication::setApplicationName("Fluxel");
    QApplication::setDesktopFileName("fluxel");
    QApplication::setWindowIcon(QIcon(":/fluxel.png"));

    TForm1 Form1;
    Form1.show();
    return application.exec();
}
