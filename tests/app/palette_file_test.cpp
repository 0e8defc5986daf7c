/*
 * Tests how a shown main window loads, lists, saves and refuses GIMP palette files, using files
 * written into a temporary directory. A fresh window is made before each test function and each
 * data row, and dropped after it, so every case starts from the built-in list. A loaded file joins
 * the palette list under its file name and is recorded in a saved picture by its full path. A
 * reopened picture keeps its colours even after the file is removed. Bad files, a folder and a
 * FIFO must each leave the list, the palette and the picture as they were, with a German message.
 */
#include "window_testing.h"

#include "gimp_palette.h"
#include "picture_record.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

#include <sys/stat.h>

using namespace fluxel;
using namespace fluxel::testing_support;

class PaletteFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    QTemporaryDir directory;

    // No generator state is set here. The test that compares pixels sets its own state before
    // rendering.
    std::unique_ptr<MainWindow> shownWindow()
    {
        auto shown = std::make_unique<MainWindow>();
        shown->show();
        if (!QTest::qWaitForWindowExposed(shown.get()))
            qFatal("the window was never exposed");
        shown->resize(300, 100 + kControlStripHeight);
        return shown;
    }
    QString path(const QString& name) const { return directory.filePath(name); }
    // Writes the bytes as given in binary mode, so CRLF line ends reach the file unchanged. Any
    // earlier file of that name is truncated.
    void writeText(const QString& name, const std::string& text) const
    {
        std::ofstream(path(name).toStdString(), std::ios::binary) << text;
    }

private slots:
    // Qt Test calls init before and cleanup after each test function and each data row.
    void init() { window = shownWindow(); }
    void cleanup() { window.reset(); }

    // A loaded file joins the list, colours the picture and is recorded by
    // its path; the saved picture opens in its own colours when the file
    // is gone.
    void aLoadedPaletteColoursThePictureAndTravelsWithIt()
    {
        // CRLF line ends and a colour followed by a name; the load must accept both.
        writeText("abend.gpl", "GIMP Palette\r\nName: Abend\r\n0 0 64 Nacht\r\n255 128 0\r\n255 255 255\r\n");
        const Palette colours = ReadGimpPalette(path("abend.gpl").toStdString());
        window->randomSource().GeneratorState = 31;
        window->render();
        const int entries = PaletteBox(*window)->count();

        window->loadPaletteFile(path("abend.gpl"));
        // Exactly one new entry, named by the file name and selected.
        QCOMPARE(PaletteBox(*window)->count(), entries + 1);
        QCOMPARE(PaletteBox(*window)->currentText(), "abend.gpl");
        QCOMPARE(window->loadedPalette(), colours);
        QCOMPARE(ShownPicture(*window), ExpectedPicture(window->heightMap(), colours));

        // Chosen away and back, from the list.
        PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText("topo"));
        QCOMPARE(window->loadedPalette(), StoredPalette("topo"));
        PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText("abend.gpl"));
        QCOMPARE(window->loadedPalette(), colours);

        window->savePicture(path("abend.png"));
        const RgbPicture saved = ReadPng(path("abend.png").toStdString());
        // The record holds the file's full path, not its list name.
        QCOMPARE(QString::fromStdString(saved.Texts.at("Palette")), path("abend.gpl"));
        QCOMPARE(AsImage(RemadeFromItsCommand(saved, path("wieder.png").toStdString())), ShownPicture(*window));

        // With the file gone, the reopened picture must still show the same colours, so they
        // cannot come from reading the file again.
        QVERIFY(QFile::remove(path("abend.gpl")));
        auto opening = shownWindow();
        opening->openPicture(path("abend.png"));
        QCOMPARE(ShownPicture(*opening), ShownPicture(*window));
        QCOMPARE(PaletteBox(*opening)->currentText(), "abend.gpl");
        QCOMPARE(opening->loadedPalette(), colours);
    }

    void savesThePaletteLoaded()
    {
        PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText("zebra"));
        window->savePalette(path("zebra.gpl"));
        QCOMPARE(ReadGimpPalette(path("zebra.gpl").toStdString()), StoredPalette("zebra"));

        MessageBoxAnswerer answerer;
        window->savePalette(path("zebra.txt"));
        // The refusal names the file and says palettes are saved as .gpl, and the .txt file is
        // never written.
        QCOMPARE(answerer.Text, "„zebra.txt“ wurde nicht gespeichert: Paletten werden als .gpl gespeichert.");
        QVERIFY(!QFile::exists(path("zebra.txt")));
    }

    // Each row gives a file name and the start of the message expected. The files themselves are
    // made inside the test function.
    void refusesFilesThatHoldNoPalette_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "fehlt.gpl" << "„fehlt.gpl“ ließ sich nicht öffnen:\n";
        QTest::newRow("folder") << "ordner.gpl" << "„ordner.gpl“ ließ sich nicht öffnen:\n";
        // Reading a FIFO would wait for a writer for ever.
        QTest::newRow("FIFO") << "rohr.gpl" << "„rohr.gpl“ ließ sich nicht öffnen:\n";
        QTest::newRow("no header") << "kopf.gpl" << "„kopf.gpl“ ist keine GIMP-Palette: Die erste Zeile";
        QTest::newRow("bad line") << "zeile.gpl" << "„zeile.gpl“ ist keine GIMP-Palette: Zeile 3 ist keine Farbe";
        QTest::newRow("out of range") << "wert.gpl" << "„wert.gpl“ ist keine GIMP-Palette: Zeile 2 hat einen Farbwert";
        QTest::newRow("one colour") << "eine.gpl" << "„eine.gpl“ hat weniger als zwei Farben";
        QTest::newRow("257 colours") << "viele.gpl" << "„viele.gpl“ hat mehr als 256 Farben";
    }
    void refusesFilesThatHoldNoPalette()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Made again for every row because the directory outlives the rows. A mkdir that fails on
        // later rows does no harm, and the FIFO is made only while it is absent.
        QDir(directory.path()).mkdir("ordner.gpl");
        QVERIFY(QFile::exists(path("rohr.gpl")) || mkfifo(QFile::encodeName(path("rohr.gpl")).constData(), 0600) == 0);
        writeText("kopf.gpl", "0 0 0\n255 255 255\n");
        writeText("zeile.gpl", "GIMP Palette\n0 0 0\nrot\n");
        // 256 lies beyond a channel's range of 0..255.
        writeText("wert.gpl", "GIMP Palette\n0 0 256\n255 255 255\n");
        writeText("eine.gpl", "GIMP Palette\n0 0 0\n");
        std::string many = "GIMP Palette\n";
        // 257 lines of one colour, one more than the 256 allowed.
        for (int i = 0; i < 257; ++i)
            many += "1 2 3\n";
        writeText("viele.gpl", many);

        // Switches to wood first, so an unchanged list and palette can be told apart from what a
        // fresh window starts with.
        PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText("wood"));
        const int entries = PaletteBox(*window)->count();
        const QImage before = ShownPicture(*window);
        MessageBoxAnswerer answerer;
        window->loadPaletteFile(path(name));
        // Only the start of the message is checked; any text after it is free.
        QVERIFY2(answerer.Text.startsWith(message), qPrintable(answerer.Text));
        QCOMPARE(PaletteBox(*window)->count(), entries);
        QCOMPARE(PaletteBox(*window)->currentText(), "wood");
        QCOMPARE(window->loadedPalette(), StoredPalette("wood"));
        QCOMPARE(ShownPicture(*window), before);
    }
};

QTEST_MAIN(PaletteFileTest)
#include "palette_file_test.moc"
