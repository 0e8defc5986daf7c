/*
 * Checks that the main window reopens pictures it saved and refuses other files. For a saved
 * picture it checks the picture, palette, factor and height map, and that rotation and the next
 * random picture go on as they would have in the saving window. It also covers files dropped on
 * the window or given at start, files it cannot open, pictures smaller than the controls, and a
 * window manager handing an old size back. init gives each test function a freshly exposed window.
 * All the files live in one temporary directory owned by the test object, so files made by one
 * test function or data row stay for the ones after it.
 */
#include "window_testing.h"

#include "image_files.h"
#include "recipe.h"
#include "record_texts.h"
#include "rotation.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include <sys/stat.h>

using namespace fluxel;
using namespace fluxel::testing_support;

class OpenPictureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    QTemporaryDir directory;

    // Creates, shows and waits for a window for use as a second window beside the one init made.
    // QVERIFY expands to a bare return, which cannot compile in a function returning a value, so a
    // window that is never exposed ends the run through qFatal.
    std::unique_ptr<MainWindow> shownWindow()
    {
        auto shown = std::make_unique<MainWindow>();
        shown->show();
        if (!QTest::qWaitForWindowExposed(shown.get()))
            qFatal("the window was never exposed");
        return shown;
    }
    // Every file a test writes or opens goes through here into the shared temporary directory.
    QString path(const QString& name) const { return directory.filePath(name); }

private slots:
    void init() { window = shownWindow(); }
    void cleanup() { window.reset(); }

    // A picture saved after a stopped rotation opens as it was shown, and
    // the window goes on from there as the saving window would have.
    void opensAPictureInTheStateItWasSavedIn()
    {
        // The saving window lives beside the opening one, so that both can afterwards be advanced
        // in step and compared frame by frame.
        auto saving = shownWindow();
        saving->resize(300, 200 + kControlStripHeight);
        FactorEdit(*saving)->setText("6");
        PaletteBox(*saving)->setCurrentIndex(PaletteBox(*saving)->findText("wood"));
        saving->randomSource().GeneratorState = 2024;
        saving->render();
        // The generator state right after the picture is made. The opened window must resume from
        // it, which is checked by the last comparison.
        const std::uint32_t stateAfterPicture = saving->randomSource().GeneratorState;
        // Two rotation runs with a stop between them, 4 ticks and then 9. The opened window has to
        // reproduce the result of both runs, not only the last one.
        saving->startRotation();
        for (int tick = 0; tick < 4; ++tick)
            saving->advanceRotation();
        saving->stopRotation();
        saving->startRotation();
        for (int tick = 0; tick < 9; ++tick)
            saving->advanceRotation();
        saving->stopRotation();
        saving->savePicture(path("gespeichert.png"));

        window->openPicture(path("gespeichert.png"));
        QCOMPARE(PictureArea(*window)->size(), QSize(300, 200));
        QCOMPARE(ShownPicture(*window), ShownPicture(*saving));
        QCOMPARE(PaletteBox(*window)->currentText(), "wood");
        QCOMPARE(FactorEdit(*window)->text(), "6");
        QCOMPARE(window->heightMap().Cells, saving->heightMap().Cells);
        // Saved again as opened, its record makes it again: bakes and tick included.
        window->savePicture(path("wieder.png"));
        // The record in the re-saved file must be enough to remake the shown picture from scratch.
        const RgbPicture again = ReadPng(path("wieder.png").toStdString());
        QCOMPARE(AsImage(RemadeFromItsCommand(again, path("neu.png").toStdString())), ShownPicture(*window));

        // Both windows advance one tick from where they are. Equal pictures show that the
        // rotation's position was restored, not only its frame.
        for (MainWindow* each : {window.get(), saving.get()}) {
            each->startRotation();
            each->advanceRotation();
        }
        QCOMPARE(ShownPicture(*window), ShownPicture(*saving));

        // With the rotation stopped, the next render makes a new picture. Its map must equal one
        // generated from stateAfterPicture at 300x200 with factor 6.
        window->render(); // stops the rotation
        window->render();
        QCOMPARE(window->heightMap().Cells, GeneratedMap(300, 200, 6, stateAfterPicture).Cells);
    }

    // A dropped file, and one given on the command line, open the same way.
    void opensDroppedPicturesAndOnesGivenAtStart()
    {
        window->resize(120, 90 + kControlStripHeight);
        window->randomSource().GeneratorState = 77;
        window->render();
        window->savePicture(path("klein.png"));
        const QImage saved = ShownPicture(*window);
        // A new picture replaces the saved one, so that the drop below has to change what is shown
        // for the comparison to pass.
        window->render();

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(path("klein.png"))});
        // The enter event is checked on its own, because a real drag only reaches a drop when its
        // enter was accepted.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QCOMPARE(ShownPicture(*window), saved);

        auto started = std::make_unique<MainWindow>();
        // The start-up path is set before the window is shown. The picture may arrive after
        // exposure, so the comparison retries.
        started->openOnStart(path("klein.png"));
        started->show();
        QVERIFY(QTest::qWaitForWindowExposed(started.get()));
        QTRY_COMPARE(ShownPicture(*started), saved);
    }

    // A PNG that Fluxel did not save, given at start, is reported before
    // any picture is drawn; the first random picture follows. An empty name
    // is a name like any other.
    void reportsAForeignPictureGivenAtStartFirst_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not Fluxel's") << "fremd.png"
                                      << "„fremd.png“ wurde nicht von Fluxel gespeichert. Fluxel öffnet nur Bilder, "
                                         "die es selbst gespeichert hat: Nur sie verraten, wie sie entstanden.";
        QTest::newRow("empty name") << ""
                                    << "„“ ließ sich nicht öffnen:\n" + QString::fromLocal8Bit(std::strerror(ENOENT));
    }
    void reportsAForeignPictureGivenAtStartFirst()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // Written in every row, though only the first row opens it. The second row asks for a file
        // that does not exist.
        WriteIndexedPng(path("fremd.png").toStdString(), HeightMap(4, 3), Palette{}, StaticIndexTable());
        auto started = std::make_unique<MainWindow>();
        // An empty name is passed unchanged rather than through path(), so that the window really
        // receives an empty name.
        started->openOnStart(name.isEmpty() ? name : path(name));
        QString captionWhenTold;
        // The callback notes the caption while the message box is up. A bare "Fluxel", without the
        // " Pixel" suffix the first picture brings, shows that the report came before any drawing.
        MessageBoxAnswerer answerer(QMessageBox::NoButton, 0, [&] { captionWhenTold = started->windowTitle(); });
        started->show();
        QVERIFY(QTest::qWaitForWindowExposed(started.get()));
        QTRY_VERIFY(started->windowTitle().endsWith(" Pixel"));
        QCOMPARE(answerer.Text, reason + "\nFluxel zeichnet stattdessen ein neues Bild.");
        QCOMPARE(captionWhenTold, "Fluxel");
        // The random picture drawn instead fills the picture area exactly.
        QCOMPARE(QSize(started->heightMap().Width, started->heightMap().Height), PictureArea(*started)->size());
    }

    // A picture narrower than the controls is shown at its size at the
    // picture area's top-left, white beside it; every control stays whole.
    // "Darstellung" then fills the whole area.
    void aSmallPictureKeepsTheControlsWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("120x80") << QSize(120, 80);
        QTest::newRow("1x1") << QSize(1, 1);
    }
    void aSmallPictureKeepsTheControlsWhole()
    {
        QFETCH(QSize, size);
        PictureRecipe recipe;
        recipe.Width = size.width();
        recipe.Height = size.height();
        recipe.Seed = 31;
        recipe.PaletteName = "wood";
        // The factor stays at the recipe's default. The record comes from RecipeTexts, so the
        // window accepts the file as its own.
        const HeightMap map = GeneratedMap(size.width(), size.height(), recipe.Factor, recipe.Seed);
        WriteIndexedPng(path("klein.png").toStdString(), map, StoredPalette("wood"), StaticIndexTable(),
                        RecipeTexts(recipe, "klein.png"));

        MessageBoxAnswerer noFailureShown;
        window->openPicture(path("klein.png"));
        QCOMPARE(noFailureShown.Text, QString());
        QCOMPARE(window->heightMap().Cells, map.Cells);
        QCOMPARE(PictureArea(*window)->height(), size.height());
        QVERIFY(PictureArea(*window)->width() >= size.width());
        QVERIFY(window->windowTitle().endsWith(QString(" / %1 Pixel").arg(size.width() * size.height())));
        // The strip's direct children must number six, and each must lie wholly inside the window,
        // even for a 1x1 picture.
        const auto controls = window->findChild<ControlStrip*>()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(controls.size(), 6);
        for (const QWidget* control : controls)
            QVERIFY2(window->rect().contains(QRect(control->mapTo(window.get(), QPoint(0, 0)), control->size())),
                     qPrintable(control->objectName()));
        // The expected view is white at the picture area's size, with the picture drawn at its
        // top-left corner.
        QImage expected(PictureArea(*window)->size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter(&expected).drawImage(0, 0, ExpectedPicture(map, StoredPalette("wood")));
        QCOMPARE(ShownPicture(*window), expected);

        // A fresh render leaves the small size behind and fills the whole area.
        window->render();
        QCOMPARE(QSize(window->heightMap().Width, window->heightMap().Height), PictureArea(*window)->size());
    }

    // A window manager may give the window its old size back right after it
    // took a picture's (sway's configures do, at once and at each change of
    // focus): the picture opened, or gone back to, stays, and the window
    // asks for its size once more. Resizes to other sizes make pictures
    // again.
    void aSizeGivenBackKeepsThePictureAskedFor()
    {
        const QSize designSize = window->size();
        const QSize smallSize(300, 200 + kControlStripHeight);
        window->resize(smallSize);
        window->render();
        window->savePicture(path("klein.png"));
        // The recipe of the small picture, which is opened later.
        const PictureRecipe opened = window->shownRecipe();
        window->resize(designSize);
        window->render();
        // The recipe at the design size, which showPreviousPicture returns to.
        const PictureRecipe left = window->shownRecipe();

        window->openPicture(path("klein.png"));
        QCOMPARE(window->size(), smallSize);
        // Stands in for the window manager giving the old size back. The opened recipe must
        // survive it, and the window asks again for the small size.
        window->resize(designSize);
        QCOMPARE(window->shownRecipe(), opened);
        QTRY_COMPARE(window->size(), smallSize);
        QCOMPARE(window->shownRecipe(), opened);
        QTRY_COMPARE(ShownPicture(*window), AsImage(ReadPng(path("klein.png").toStdString())));

        window->showPreviousPicture();
        QCOMPARE(window->shownRecipe(), left);
        // Now the small size is the one given back, and the picture gone back to must stay.
        window->resize(smallSize);
        QCOMPARE(window->shownRecipe(), left);
        QTRY_COMPARE(window->size(), designSize);
        QCOMPARE(window->shownRecipe(), left);

        // A configure at the next change of focus, seconds later.
        QTest::qWait(1100);
        window->resize(smallSize);
        QCOMPARE(window->shownRecipe(), left);
        QTRY_COMPARE(window->size(), designSize);
        QCOMPARE(window->shownRecipe(), left);

        QTest::qWait(1100);
        // A size the window never asked for makes a new picture that fills the area with another
        // seed.
        window->resize(500, 400);
        QCOMPARE(QSize(window->heightMap().Width, window->heightMap().Height), PictureArea(*window)->size());
        QVERIFY(window->shownRecipe().Seed != left.Seed);
    }

    void refusesWhatItCannotOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "fehlt.png" << "„fehlt.png“ ließ sich nicht öffnen:";
        QTest::newRow("no PNG") << "text.png" << "„text.png“ ist kein lesbares PNG-Bild.";
        QTest::newRow("no record") << "fremd.png" << "„fremd.png“ wurde nicht von Fluxel gespeichert";
        QTest::newRow("broken record") << "kaputt.png" << "Die Angaben in „kaputt.png“";
        QTest::newRow("too large") << "riesig.png" << "„riesig.png“ ist mit 100000 × 50 Pixeln zu groß";
        // Reading a FIFO would wait for a writer for ever.
        QTest::newRow("FIFO") << "rohr.png" << "„rohr.png“ ist kein lesbares PNG-Bild.";
        QTest::newRow("folder") << "ordner.png" << "„ordner.png“ ist kein lesbares PNG-Bild.";
    }
    void refusesWhatItCannotOpen()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Every file is made in every row, whatever the row names, because each row runs with the
        // same directory.
        std::ofstream(path("text.png").toStdString()) << "kein Bild";
        const HeightMap small(4, 3);
        WriteIndexedPng(path("fremd.png").toStdString(), small, Palette{}, StaticIndexTable());
        PictureRecipe broken;
        std::vector<PngText> texts = RecipeTexts(broken, "kaputt.png");
        // Replacing the Palette entry with "keine" turns an otherwise valid record into a broken
        // one.
        for (PngText& text : texts)
            if (text.Key == "Palette")
                text.Value = "keine";
        WriteIndexedPng(path("kaputt.png").toStdString(), small, Palette{}, StaticIndexTable(), texts);
        PictureRecipe huge;
        // Only the recorded size is huge; the pixels are 4x3. The refusal, which names 100000 × 50
        // pixels, therefore rests on the record alone.
        huge.Width = 100000;
        huge.Height = 50;
        WriteIndexedPng(path("riesig.png").toStdString(), small, Palette{}, StaticIndexTable(),
                        RecipeTexts(huge, "riesig.png"));
        // The FIFO stays from earlier rows, and mkfifo would fail on a path that already exists,
        // so it is only made when missing.
        QVERIFY(QFile::exists(path("rohr.png")) || mkfifo(QFile::encodeName(path("rohr.png")).constData(), 0600) == 0);
        QVERIFY(QDir(directory.path()).mkpath("ordner.png"));

        // A failed open must leave the shown picture and the caption as they were.
        const QImage before = ShownPicture(*window);
        const QString caption = window->windowTitle();
        MessageBoxAnswerer answerer;
        window->openPicture(path(name));
        QVERIFY2(answerer.Text.startsWith(message), qPrintable(answerer.Text));
        QCOMPARE(ShownPicture(*window), before);
        QCOMPARE(window->windowTitle(), caption);
    }
};

QTEST_MAIN(OpenPictureTest)
#include "open_picture_test.moc"
