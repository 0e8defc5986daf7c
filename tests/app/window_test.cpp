/*
 * Tests the main window through its widgets, with the helpers of window_testing.h. Each slot gets
 * a newly built window that init shows and cleanup destroys. A test sets the generator state,
 * types a factor or picks a palette, and renders. It then compares the height map with
 * GeneratedMap for the same size, factor, state and tiling, and the shown picture with
 * ExpectedPicture for a stored palette. The same pattern covers parsing, recolouring, resizing,
 * the caption, saving and its refusals, tiling with history, the clipboard and focus, Qt's texts
 * and closing.
 */
#include "window_testing.h"

#include "translations.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fluxel;
using namespace fluxel::testing_support;

// No slot renders before it starts, yet several read the map at once: the window has a picture as
// soon as it is built and shown.
class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    // The state is set before render so the map equals GeneratedMap with that seed. Render moves
    // the state on, so a second render gives a different map.
    void renderFrom(std::uint32_t seed)
    {
        window->randomSource().GeneratorState = seed;
        window->render();
    }
    // findText gives -1 for a name the box lacks, and that index leaves no entry selected. Only
    // names of stored palettes are passed.
    void choosePalette(const QString& name) { PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText(name)); }
    // Returns a reference into the window's current map, so it follows later renders. A test that
    // needs a snapshot copies it into a ZeroedBytes or HeightMap first.
    const fluxel::ZeroedBytes& cells() const { return window->heightMap().Cells; }

private slots:
    // Waiting for exposure lets the picture area take its laid-out size before a test reads it or
    // resizes the window.
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void startsWithAFirestrmPictureAndItsCaption()
    {
        QCOMPARE(PaletteBox(*window)->currentText(), QString(kDefaultPalette.data()));
        QCOMPARE(PaletteBox(*window)->currentIndex(), 9);
        QCOMPARE(FactorEdit(*window)->text(), "1");
        QCOMPARE(PictureArea(*window)->size(), QSize(kDesignPictureWidth, kDesignPictureHeight));
        // The pattern captures two timings in ms and expects 352800 pixels. That is 600 × 588, the
        // size the saved picture records further down.
        const QRegularExpressionMatch caption =
            QRegularExpression("^Fluxel (\\S+) ms / (\\S+) ms / 352800 Pixel$").match(window->windowTitle());
        QVERIFY2(caption.hasMatch(), qPrintable(window->windowTitle()));
        const QLocale locale = window->locale();
        // Both timings are parsed with the window's own locale, because the caption writes them
        // with its decimal separator.
        QVERIFY(locale.toDouble(caption.captured(1)) <= locale.toDouble(caption.captured(2)));
        // A height of 0 anywhere in the first map fails the test.
        QVERIFY(std::find(cells().begin(), cells().end(), 0) == cells().end());
        QCOMPARE(ShownPicture(*window), ExpectedPicture(window->heightMap(), StoredPalette(std::string(kDefaultPalette))));
    }

    // Where the view cannot write its pixels straight (into an image of
    // three bytes a pixel, as on a screen of other than 32 bits), it
    // colours the part asked for and draws that in its place.
    void paintsAPartAwayFromTheCornerIntoAnotherLayout()
    {
        QWidget* area = PictureArea(*window);
        // The part lies away from the top left corner. A view that drew from the image's origin
        // instead of the asked region would put the wrong pixels there.
        const QRect part(37, 21, 50, 33);
        QImage target(area->size(), QImage::Format_RGB888);
        target.fill(Qt::black);
        area->render(&target, part.topLeft(), QRegion(part));
        const QImage expected = ExpectedPicture(window->heightMap(), StoredPalette(std::string(kDefaultPalette)));
        // The RGB888 result is converted to RGB32, the format the expected picture is compared in,
        // so only the colours of the part are compared.
        QCOMPARE(target.convertToFormat(QImage::Format_RGB32).copy(part), expected.copy(part));
    }

    // The factor is read as a number on render and written back. For example, "  -7" skips the
    // blanks and drops the sign to give 7. "$1F" reads as hexadecimal 31. "12abc" stops at the
    // first letter. Text without digits gives 0.
    void readsTheFactorAndWritesItBack_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("factor");
        QTest::newRow("blanks and sign") << "  -7" << "7" << 7;
        QTest::newRow("zero") << "0" << "0" << 0;
        QTest::newRow("no digits") << "abc" << "0" << 0;
        QTest::newRow("hexadecimal") << "$1F" << "31" << 31;
        QTest::newRow("stops at a letter") << "12abc" << "12" << 12;
        QTest::newRow("incomplete, sign dropped") << "-5x" << "5" << 5;
        QTest::newRow("empty") << "" << "0" << 0;
        // 2147483648 is one past INT_MAX. It wraps to INT_MIN and is written back with its minus
        // sign.
        QTest::newRow("two's complement") << "2147483648" << "-2147483648" << INT_MIN;
    }
    void readsTheFactorAndWritesItBack()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, factor);
        FactorEdit(*window)->setText(typed);
        // The field is only read when the picture is rendered, so the written-back text can be
        // checked only after renderFrom.
        renderFrom(4242);
        QCOMPARE(FactorEdit(*window)->text(), shown);
        QCOMPARE(cells(), GeneratedMap(kDesignPictureWidth, kDesignPictureHeight, factor, 4242).Cells);
    }

    // A palette choice recolours without rendering. The map, the generator state and the caption
    // with its timings all stay as they were.
    void paletteChoiceRecoloursTheSameMap()
    {
        renderFrom(99);
        const HeightMap map = window->heightMap();
        const std::uint32_t state = window->randomSource().GeneratorState;
        const QString caption = window->windowTitle();
        choosePalette("grey");
        QCOMPARE(cells(), map.Cells);
        QCOMPARE(window->randomSource().GeneratorState, state);
        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(ShownPicture(*window), ExpectedPicture(map, StoredPalette("grey")));
    }

    // "WOOD" typed in capitals selects the entry "wood", yet the box keeps the text as typed.
    void typedPaletteNamesSelectOnlyWholeNames()
    {
        renderFrom(5);
        QLineEdit* field = PaletteBox(*window)->lineEdit();
        PaletteBox(*window)->clearEditText();
        QTest::keyClicks(field, "WOOD");
        QCOMPARE(PaletteBox(*window)->currentIndex(), PaletteBox(*window)->findText("wood"));
        QCOMPARE(PaletteBox(*window)->currentText(), "WOOD");
        QCOMPARE(ShownPicture(*window), ExpectedPicture(window->heightMap(), StoredPalette("wood")));

        // Backspace leaves "WOO" and Return selects no entry for a part of a name. The box gains
        // no entry, since its count stays FLUXEL_PALETTE_COUNT. The wood palette stays loaded and
        // shown.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(PaletteBox(*window)->currentIndex(), -1);
        QCOMPARE(PaletteBox(*window)->currentText(), "WOO");
        QCOMPARE(PaletteBox(*window)->count(), FLUXEL_PALETTE_COUNT);
        QCOMPARE(window->loadedPalette(), StoredPalette("wood"));
        QCOMPARE(ShownPicture(*window), ExpectedPicture(window->heightMap(), StoredPalette("wood")));
    }

    // The second render starts from the state the first left behind, not from the seed again. So
    // its map is GeneratedMap for stateAfterFirst.
    void eachRenderContinuesTheRandomSequence()
    {
        renderFrom(1234);
        const ZeroedBytes first = cells();
        const std::uint32_t stateAfterFirst = window->randomSource().GeneratorState;
        window->render();
        QVERIFY(cells() != first);
        QCOMPARE(cells(), GeneratedMap(kDesignPictureWidth, kDesignPictureHeight, 1, stateAfterFirst).Cells);
    }

    void resizeRendersAtTheNewSize_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::newRow("landscape") << QSize(300, 200);
        QTest::newRow("portrait") << QSize(300, 400);
    }
    void resizeRendersAtTheNewSize()
    {
        QFETCH(QSize, area);
        window->randomSource().GeneratorState = 77;
        // The window's height includes the control strip, so adding kControlStripHeight leaves a
        // picture area of exactly the asked size.
        window->resize(area.width(), area.height() + kControlStripHeight);
        QCOMPARE(PictureArea(*window)->size(), area);
        const HeightMap expected = GeneratedMap(area.width(), area.height(), 1, 77);
        QCOMPARE(QSize(window->heightMap().Width, window->heightMap().Height), area);
        QCOMPARE(cells(), expected.Cells);
        QCOMPARE(ShownPicture(*window), ExpectedPicture(expected, StoredPalette(std::string(kDefaultPalette))));
        // The caption counts the new pixels, for example 300 × 200 = 60000 for the landscape row.
        QVERIFY(window->windowTitle().endsWith(QString(" ms / %1 Pixel").arg(area.width() * area.height())));
    }

    void pictureAreaWithoutHeightDrawsNothing()
    {
        // Catches any message box. An empty Text at the end shows that no failure was reported
        // while the picture had no height.
        MessageBoxAnswerer noFailureShown;
        window->resize(500, 30);
        QCOMPARE(PictureArea(*window)->size(), QSize(500, kDesignPictureHeight)); // shorter than the strip: the height stays

        const QString caption = window->windowTitle();
        // At exactly the strip's height the picture area has no height left. The map is emptied,
        // and neither the resize nor a render changes the caption.
        window->resize(kDesignPictureWidth, kControlStripHeight);
        QCOMPARE(PictureArea(*window)->height(), 0);
        QVERIFY(cells().empty());
        QCOMPARE(window->windowTitle(), caption);
        window->render();
        QCOMPARE(window->windowTitle(), caption);

        // A height of 100 leaves 44 rows under the strip, and 600 × 44 gives the 26400 pixels in
        // the caption.
        window->resize(600, 100);
        QCOMPARE(QSize(window->heightMap().Width, window->heightMap().Height), QSize(600, 44));
        QVERIFY(window->windowTitle().endsWith(" ms / 26400 Pixel"));
        QCOMPARE(noFailureShown.Text, QString());
    }

    void reactivationChangesNothing()
    {
        const ZeroedBytes map = cells();
        const std::uint32_t state = window->randomSource().GeneratorState;
        const QString caption = window->windowTitle();
        choosePalette("grey");
        PaletteBox(*window)->setEditText("zebra-ish"); // no entry selected: a reload would fail to keep grey
        // Activation, hiding and showing must neither render again nor reload the palette from the
        // box's text.
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(window.get(), &activation);
        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(cells(), map);
        QCOMPARE(window->randomSource().GeneratorState, state);
        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(PaletteBox(*window)->currentText(), "zebra-ish");
        QCOMPARE(window->loadedPalette(), StoredPalette("grey"));
    }

    void captionUsesTheLocaleDecimalSeparator()
    {
        const struct {
            QLocale locale;
            QChar separator, other;
        } cases[] = {{QLocale(QLocale::German, QLocale::Germany), ',', '.'}, {QLocale::c(), '.', ','}};
        window->resize(40, kControlStripHeight + 20); // a small picture: timings well below a millisecond
        for (const auto& c : cases) {
            window->setLocale(c.locale);
            window->render();
            // Keeps the two timings before the pixel count, e.g. "Fluxel 0,12 ms / 0,34 ms" in
            // German style.
            const QString timings = window->windowTitle().section(" / ", 0, 1);
            QVERIFY2(timings.contains(c.separator) && !timings.contains(c.other), qPrintable(timings));
        }
    }

    // The PNG carries text entries for the seed, factor, size and palette, and a command line that
    // rebuilds the picture.
    void savedPictureCarriesTheCommandThatMakesItAgain()
    {
        FactorEdit(*window)->setText("3");
        choosePalette("wood");
        renderFrom(31337);
        QTemporaryDir directory;
        const QString saved = directory.filePath("bild.png");
        window->savePicture(saved);

        const RgbPicture picture = ReadPng(saved.toStdString());
        QCOMPARE(picture.Texts.at("Seed"), "31337");
        QCOMPARE(picture.Texts.at("Factor"), "3");
        QCOMPARE(picture.Texts.at("Size"), "600x588");
        QCOMPARE(picture.Texts.at("Palette"), "wood");
        QCOMPARE(AsImage(picture), ShownPicture(*window));

        // The command's last word is the saved file's name. RemadeFromItsCommand runs the command
        // with another output path, and its pixels must equal the saved ones.
        QCOMPARE(Words(picture.Texts.at("Command")).back(), "bild.png");
        QCOMPARE(RemadeFromItsCommand(picture, directory.filePath("again.png").toStdString()).Rgb, picture.Rgb);
    }

    // Ctrl+T ("Kachelbar") makes the next pictures seamless; saved, one
    // records it, and the way back and opening bring it back, check included.
    void tileableMakesSeamlessPicturesThatTheHistoryAndOpeningRestore()
    {
        // The action is found by its text in the picture's menu. It starts unchecked, and the
        // overview names it with Ctrl+T in the platform's text.
        QAction* tiles = PictureCommand(*window, "Kachelbar");
        QVERIFY(tiles->isCheckable() && !tiles->isChecked());
        QVERIFY(window->commandOverview().contains("Kachelbar (" +
                                                   QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText)));
        // The key goes to the factor field, so the shortcut works while a text field has the
        // focus.
        QTest::keyClick(FactorEdit(*window), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(tiles->isChecked());
        FactorEdit(*window)->setText("5");
        renderFrom(4242);
        const int width = window->heightMap().Width, height = window->heightMap().Height;
        QCOMPARE(window->shownRecipe().Edges, Tiling::Seamless);
        QCOMPARE(cells(), GeneratedMap(width, height, 5, 4242, Tiling::Seamless).Cells);
        QTemporaryDir directory;
        const QString saved = directory.filePath("kachel.png");
        window->savePicture(saved);
        const RgbPicture picture = ReadPng(saved.toStdString());
        QCOMPARE(picture.Texts.at("Tiling"), "seamless");
        QVERIFY(picture.Texts.at("Command").find(" --tileable ") != std::string::npos);
        QCOMPARE(RemadeFromItsCommand(picture, directory.filePath("again.png").toStdString()).Rgb, picture.Rgb);

        // Unchecking affects only the next render. Going back in the history restores the seamless
        // picture and checks the action again, and going forward unchecks it. Opening the saved
        // file sets the check from its Tiling entry.
        tiles->trigger();
        renderFrom(4242);
        QCOMPARE(window->shownRecipe().Edges, Tiling::Plain);
        QCOMPARE(cells(), GeneratedMap(width, height, 5, 4242).Cells);
        window->showPreviousPicture();
        QCOMPARE(window->shownRecipe().Edges, Tiling::Seamless);
        QVERIFY(tiles->isChecked());
        QCOMPARE(AsImage(picture), ShownPicture(*window));
        window->showNextPicture();
        QVERIFY(!tiles->isChecked());
        window->openPicture(saved);
        QVERIFY(tiles->isChecked());
        QCOMPARE(AsImage(picture), ShownPicture(*window));
    }

    // Ctrl+C copies the picture from wherever the focus is, unless a text
    // field has text selected: then it copies that text.
    void copyShortcutPutsThePictureOnTheClipboard_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("copiedText");
        QTest::newRow("factor field, as at start") << "factorEdit" << false << QString();
        QTest::newRow("palette box") << "paletteBox" << false << QString();
        QTest::newRow("render button") << "renderButton" << false << QString();
        QTest::newRow("factor field with a selection") << "factorEdit" << true << "1";
        QTest::newRow("palette box with a selection") << "paletteBox" << true << "firestrm";
    }
    void copyShortcutPutsThePictureOnTheClipboard()
    {
        QFETCH(QString, focus);
        QFETCH(bool, selectAll);
        QFETCH(QString, copiedText);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Each row names a control by its object name.
        auto* control = window->findChild<QWidget*>(focus);
        control->setFocus();
        // Only the two rows with a selection reach this. There the selected text, not the picture,
        // must land on the clipboard.
        if (selectAll)
            TextField(control)->selectAll();
        // The clipboard is cleared first, so an image or text left from before cannot pass the
        // check.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier);
        // An empty expected text means the picture itself was copied. It is compared in RGB32 like
        // the shown picture.
        if (copiedText.isEmpty())
            QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                     ShownPicture(*window));
        else
            QCOMPARE(QGuiApplication::clipboard()->text(), copiedText);
    }

    void startsWithTheFocusInTheFactorField()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), FactorEdit(*window));
    }

    // The render button is disabled while it renders, which moves the focus
    // away; it comes back, so a second Space renders again.
    void spaceOnTheRenderButtonRendersEachTime()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The click gives the render button the focus, which both presses then rely on.
        QTest::mouseClick(RenderButton(*window), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), RenderButton(*window));
        // The second press only renders if the focus came back to the button after it was disabled
        // during the first render.
        for (int press = 0; press < 2; ++press) {
            const std::uint32_t state = window->randomSource().GeneratorState;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QCOMPARE(cells(), GeneratedMap(kDesignPictureWidth, kDesignPictureHeight, 1, state).Cells);
            QCOMPARE(QApplication::focusWidget(), RenderButton(*window));
        }
        // Space on the render button must render, not start the colour rotation.
        QVERIFY(!window->isRotating());
    }

    void enterInTheFactorFieldRendersWithIt()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        FactorEdit(*window)->setFocus();
        // The sign is dropped as in the factor rows, so the map is made with 9 and the field shows
        // "9".
        FactorEdit(*window)->setText("-9");
        const std::uint32_t state = window->randomSource().GeneratorState;
        QTest::keyClick(FactorEdit(*window), Qt::Key_Return);
        QCOMPARE(FactorEdit(*window)->text(), "9");
        QCOMPARE(cells(), GeneratedMap(kDesignPictureWidth, kDesignPictureHeight, 9, state).Cells);
        QCOMPARE(QApplication::focusWidget(), FactorEdit(*window));
    }

    // The extension picks the format in any letter case; any other is
    // refused in German and writes nothing.
    void savesInTheFormatItsNameSays()
    {
        // The file names use the extension in capitals, in mixed case and in small letters.
        renderFrom(808);
        QTemporaryDir directory;
        const QImage shown = ShownPicture(*window);
        window->savePicture(directory.filePath("bild.PNG"));
        QCOMPARE(AsImage(ReadPng(directory.filePath("bild.PNG").toStdString())), shown);
        window->savePicture(directory.filePath("bild.Ppm"));
        QCOMPARE(AsImage(ReadNetpbm(directory.filePath("bild.Ppm").toStdString(), "P6")), shown);
        window->savePicture(directory.filePath("bild.pgm"));
        // The PGM holds the cell heights as bytes, not the coloured picture.
        QCOMPARE(ReadNetpbm(directory.filePath("bild.pgm").toStdString(), "P5").Rgb, CellBytes(window->heightMap()));

        MessageBoxAnswerer answerer;
        window->savePicture(directory.filePath("bild.jpg"));
        QCOMPARE(answerer.Text, "„bild.jpg“ wurde nicht gespeichert: Bilder werden als .png, .ppm oder .pgm "
                                "gespeichert.");
        QVERIFY(!QFile::exists(directory.filePath("bild.jpg")));
    }

    // The reason comes from the system in the user's language; the
    // sentence around it is German, with none of the libraries' English.
    void aFailedSaveSaysWhyInGerman()
    {
        QTemporaryDir directory;
        MessageBoxAnswerer answerer;
        // The folder "fehlt" does not exist, so the open fails with ENOENT. Its system text is
        // decoded from the local 8-bit encoding.
        window->savePicture(directory.filePath("fehlt/bild.png"));
        QCOMPARE(answerer.Text, "Das Bild konnte nicht als „bild.png“ gespeichert werden:\n" +
                                    QString::fromLocal8Bit(std::strerror(ENOENT)));
    }

    // A pipe, a device or a folder already there is refused in German
    // before it is opened, for each kind of file the window saves: writing
    // into a pipe would wait for a reader. A reader stands by all the same,
    // so that a save that does write ends and fails the test.
    void savesOnlyIntoRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        for (const char* kind : {"picture", "animation", "palette"})
            for (const char* name : {"rohr", "null", "ordner"})
                QTest::newRow(qPrintable(QString("%1 into %2").arg(kind, name))) << QString(kind) << QString(name);
    }
    void savesOnlyIntoRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // Each kind saves with its own extension: a picture as .png, an animation as .html and a
        // palette as .gpl.
        const QString extension = kind == "picture" ? ".png" : kind == "animation" ? ".html" : ".gpl";
        QTemporaryDir directory;
        const QString path = directory.filePath(name + extension);
        const QByteArray target = QFile::encodeName(path);
        // The pipe has a reader from before the save, so that a save into it
        // would neither wait nor go unseen: opened without waiting for a
        // writer, and drained until the checks are done.
        std::size_t bytesRead = 0;
        int pipe = -1;
        std::atomic<bool> checked = false;
        std::thread reader;
        // Stops the reader once the checks are done, joins it and closes the pipe. It runs before
        // bytesRead is read, and again through the guard when a QVERIFY returns early. A second
        // run does nothing, since the thread is joined and pipe is -1.
        const auto endReading = [&] {
            checked = true;
            if (reader.joinable())
                reader.join();
            if (pipe >= 0)
                close(pipe);
            pipe = -1;
        };
        const auto atTheEnd = qScopeGuard(endReading);
        if (name == "rohr") {
            QCOMPARE(mkfifo(target.constData(), 0600), 0);
            // Opening the reading end with O_NONBLOCK returns at once, though no writer has the
            // pipe open yet.
            pipe = open(target.constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(pipe >= 0);
            reader = std::thread([&] {
                char buffer[4096];
                for (;;) {
                    // An empty pipe gives 0 or -1 here. The reader then sleeps and tries again
                    // until checked is set, so bytes written at any time are counted.
                    const ssize_t got = read(pipe, buffer, sizeof buffer);
                    if (got > 0)
                        bytesRead += std::size_t(got);
                    else if (checked)
                        return;
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
        } else if (name == "null") {
            // A symbolic link to /dev/null, so the device is reached under an ordinary-looking
            // name.
            QVERIFY(QFile::link("/dev/null", path));
        } else {
            // A folder already stands at the path the save would write.
            QVERIFY(QDir().mkdir(path));
        }
        MessageBoxAnswerer answerer;
        if (kind == "picture")
            window->savePicture(path);
        else if (kind == "animation")
            QVERIFY(!window->saveAnimation(path));
        else
            window->savePalette(path);
        // The message is the same for all three kinds and all three targets, with the file's name
        // inside the German quotes.
        QCOMPARE(answerer.Text, "„" + name + extension + "“ wurde nicht gespeichert: Fluxel speichert nur in "
                                "gewöhnliche Dateien, nicht in Pipes, Geräte oder Ordner.");
        endReading();
        // Any byte here means the save wrote into the pipe despite the refusal.
        QCOMPARE(bytesRead, std::size_t(0));
    }

    void qtsOwnTextsAreGerman()
    {
        // Installs Qt's German translations. They turn Qt's own "Cancel" into "Abbrechen" and name
        // the Control key "Strg" in shortcuts.
        InstallGermanQtTranslations(*QCoreApplication::instance());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
        QCOMPARE(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText), "Strg+S");
    }

    // After closing, the map is empty and the view holds a null picture, though the window object
    // lives until cleanup.
    void closingReleasesThePicture()
    {
        window->close();
        QVERIFY(cells().empty());
        QVERIFY(PictureArea(*window)->picture().isNull());
    }
};

// Creates the application and runs each private slot between init and cleanup. The moc include is
// needed because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
