// The window's rotation under the user's hand, its pictures of the run and
// full screen, driven by their keys on Qt's offscreen platform.

#include "window_testing.h"

#include "rotation.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace fluxel;
using namespace fluxel::testing_support;

// Each test function gets a new window: init makes, shows and activates it, and cleanup drops it,
// so no state from one test reaches the next.
class HandRotationWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    // The key goes to control, or to the picture area when none is given, as a user's key goes to
    // the widget with the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* control = nullptr)
    {
        QTest::keyClick(control ? control : static_cast<QWidget*>(PictureArea(*window)), Qt::Key(key), modifiers);
    }
    // Setting the generator state before render makes the new picture come from a known state.
    // Other tests show that this state becomes its seed.
    void renderFrom(std::uint32_t seed)
    {
        window->randomSource().GeneratorState = seed;
        window->render();
    }
    // What the window shows is what its record makes.
    void verifyShownIsItsRecord()
    {
        const PictureRecipe& shown = window->shownRecipe();
        PictureState remade;
        remade.restore(shown, StoredPalette(shown.PaletteName));
        QCOMPARE(ShownPicture(*window),
                 ExpectedPicture(*remade.shownMap(), remade.palette(), ShownIndexTable(remade.shownRecipe())));
    }
    QAction* command(const QString& text) const { return PictureCommand(*window, text); }

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        // Key clicks reach the window only once it is exposed and active, so both are waited for.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() { window.reset(); }

    void ctrlRRunsTheRotationBackwardsThroughTicksOfTheForwardOne()
    {
        renderFrom(42);
        RotationButton(*window)->click();
        RotationTimer(*window)->stop(); // the test ticks by itself
        for (int tick = 0; tick < 3; ++tick)
            window->advanceRotation();
        press(Qt::Key_R, Qt::ControlModifier);
        QVERIFY(command("Farbrotation rückwärts")->isChecked());
        for (int tick = 0; tick < 5; ++tick)
            window->advanceRotation();
        // Five backward steps from tick 3 go past zero, so the expected tick comes from
        // TickAfterSteps and not from a number written here.
        QCOMPARE(window->shownRecipe().Ticks, TickAfterSteps(3, -5));
        verifyShownIsItsRecord();
        RotationButton(*window)->click(); // the stop bakes the tick reached
        QCOMPARE(window->shownRecipe().Ticks, 253);
        verifyShownIsItsRecord();
        // A second Ctrl+R turns the backward direction off again.
        press(Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!command("Farbrotation rückwärts")->isChecked());
    }

    void speedKeysStepBetweenOneAndTwoHundredTicksASecond()
    {
        QTimer* timer = RotationTimer(*window);
        RotationButton(*window)->click();
        // An interval of 20 ms is 50 ticks a second, the default that the menu below names. One
        // Ctrl++ halves it to 10 ms (100 ticks a second), and two more reach 5 ms (200).
        QCOMPARE(timer->interval(), 20);
        press(Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(timer->interval(), 10);
        press(Qt::Key_Plus, Qt::ControlModifier);
        press(Qt::Key_Plus, Qt::ControlModifier); // 200 is the fastest
        QCOMPARE(timer->interval(), 5);
        QVERIFY(timer->isActive());
        // At either end the step that would leave the range is disabled.
        QVERIFY(!command("Schneller")->isEnabled());
        QVERIFY(command("Langsamer")->isEnabled());
        // Ctrl+0 goes back to the default at any speed.
        press(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(timer->interval(), 20);
        QVERIFY(command("Schneller")->isEnabled());
        QVERIFY(command("Langsamer")->isEnabled());
        // The default is the seventh of nine speeds. Six presses reach one tick a second, and the
        // remaining four change nothing, leaving 1000 ms.
        for (int step = 0; step < 10; ++step)
            press(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(command("Schneller")->isEnabled());
        QVERIFY(!command("Langsamer")->isEnabled());

        // The menu of speeds marks the one running and names the default.
        const QList<QAction*> speeds = command("Geschwindigkeit")->menu()->actions();
        // The slowest speed is checked because the presses above left it running. Triggering the
        // last entry sets 5 ms, the fastest.
        QCOMPARE(speeds.size(), 9);
        QCOMPARE(speeds.front()->text(), "1 Schritt je Sekunde");
        QVERIFY(speeds.front()->isChecked());
        QCOMPARE(speeds[6]->text(), "50 Schritte je Sekunde (Standard)");
        speeds.back()->trigger();
        QCOMPARE(timer->interval(), 5);
    }

    void stepsWhileStoppedAreTheRecordOfThatTick_data()
    {
        // The test runs twice, with the step keys sent to the picture area and to the factor
        // field. The steps must work from either.
        QTest::addColumn<bool>("fromTheFactorField");
        QTest::newRow("picture") << false;
        QTest::newRow("factor field") << true;
    }
    void stepsWhileStoppedAreTheRecordOfThatTick()
    {
        QFETCH(bool, fromTheFactorField);
        QWidget* control = fromTheFactorField ? static_cast<QWidget*>(FactorEdit(*window)) : nullptr;
        renderFrom(7);
        RotationButton(*window)->click();
        RotationTimer(*window)->stop();
        for (int tick = 0; tick < 9; ++tick)
            window->advanceRotation();
        press(Qt::Key_Left, Qt::ControlModifier, control); // no steps while rotating
        QCOMPARE(window->shownRecipe().Ticks, 9);
        RotationButton(*window)->click();
        // This is the recipe at the stop. Later steps change its Ticks but must leave its Bakes as
        // they were.
        const PictureRecipe stopped = window->shownRecipe();
        press(Qt::Key_Left, Qt::ControlModifier, control);
        press(Qt::Key_Left, Qt::ControlModifier, control);
        // Two steps left from tick 9 give 7, and one step right then gives 8.
        QCOMPARE(window->shownRecipe().Ticks, 7);
        QCOMPARE(window->shownRecipe().Bakes, stopped.Bakes);
        verifyShownIsItsRecord();
        press(Qt::Key_Right, Qt::ControlModifier, control);
        QCOMPARE(window->shownRecipe().Ticks, 8);
        verifyShownIsItsRecord();
    }

    void altLeftAndRightGoThroughThePicturesOfTheRun()
    {
        renderFrom(1);
        RotationButton(*window)->click();
        RotationTimer(*window)->stop();
        for (int tick = 0; tick < 4; ++tick)
            window->advanceRotation();
        RotationButton(*window)->click();
        const QImage first = ShownPicture(*window);
        const PictureRecipe firstRecipe = window->shownRecipe();
        renderFrom(2);
        const QImage second = ShownPicture(*window);
        // The newest picture ends the run, so there is no next one to go to.
        QVERIFY(!command("Nächstes Bild")->isEnabled());

        press(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(ShownPicture(*window), first);
        QCOMPARE(window->shownRecipe().Seed, firstRecipe.Seed);
        QCOMPARE(window->shownRecipe().Ticks, firstRecipe.Ticks);
        QCOMPARE(window->shownRecipe().Bakes, firstRecipe.Bakes);
        press(Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(ShownPicture(*window), second);

        // A new picture after a step back drops the one that followed.
        press(Qt::Key_Left, Qt::AltModifier);
        // The state before render becomes the new picture's seed.
        const std::uint32_t next = window->randomSource().GeneratorState;
        window->render();
        QCOMPARE(window->shownRecipe().Seed, next);
        // Rendering after a step back drops the second picture. The new one is last, and Alt+Left
        // leads to the first again.
        QVERIFY(!command("Nächstes Bild")->isEnabled());
        press(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(ShownPicture(*window), first);
    }

    void aPictureOfAnotherSizeIsShownAtItsSize()
    {
        const QSize designSize = PictureArea(*window)->size();
        const QImage first = ShownPicture(*window);
        window->resize(window->width() - 100, window->height() - 50);
        // QTRY waits because the resize takes effect later. The smaller area gets a picture of its
        // own, and going back to the first one restores the design size.
        QTRY_COMPARE(PictureArea(*window)->size(), designSize - QSize(100, 50));
        press(Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(PictureArea(*window)->size(), designSize);
        QCOMPARE(ShownPicture(*window), first);
    }

    // A picture of the run larger than the screen (made in a window larger
    // than it) is not gone to: the user reads why, and the picture shown
    // stays the current one.
    void aPictureTooLargeForTheScreenIsNotGoneTo()
    {
        // A picture is made in a window larger than the screen, and the window then shrinks to
        // half the screen, so one step back reaches a picture that cannot be shown.
        const QSize screen = window->screen()->availableGeometry().size();
        window->resize(screen + QSize(100, 100));
        QTRY_COMPARE(window->size(), screen + QSize(100, 100));
        const QSize large = PictureArea(*window)->size();
        window->resize(screen / 2);
        QTRY_COMPARE(window->size(), screen / 2);
        const QImage shown = ShownPicture(*window);
        const std::uint32_t seed = window->shownRecipe().Seed;

        MessageBoxAnswerer answerer;
        press(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(answerer.Text, QString("Das Bild mit %1 × %2 Pixeln ist zu groß für diesen Bildschirm.")
                                    .arg(large.width())
                                    .arg(large.height()));
        QCOMPARE(window->size(), screen / 2);
        QCOMPARE(window->shownRecipe().Seed, seed);
        QCOMPARE(ShownPicture(*window), shown);
        // The refused step leaves the position where it was: the way back stays open and nothing
        // lies ahead.
        QVERIFY(command("Vorheriges Bild")->isEnabled());
        QVERIFY(!command("Nächstes Bild")->isEnabled());
        window->activateWindow(); // again after the message
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        MessageBoxAnswerer again; // the same step, not one further back
        press(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(again.Text, answerer.Text);
    }

    void f11FillsTheScreenAndEscapeLeavesIt()
    {
        const QSize windowSize = window->size();
        RotationButton(*window)->click();
        press(Qt::Key_F11);
        QTRY_VERIFY(window->isFullScreen());
        // Full screen makes a new picture of the screen's size. The title ends with its pixel
        // count, which is multiplied as qint64 so that a large screen cannot overflow int.
        const QSize screen = window->screen()->size();
        QTRY_COMPARE(PictureArea(*window)->size(), screen);
        QVERIFY(FactorEdit(*window)->isHidden() || !FactorEdit(*window)->isVisible());
        QTRY_VERIFY(window->windowTitle().endsWith(QString(" / %1 Pixel").arg(qint64(screen.width()) * screen.height())));
        QCOMPARE(window->heightMap().Width, screen.width());
        QVERIFY(window->isRotating()); // the rotation goes on with the new picture
        // The strip's buttons are commands of the context menu here.
        command("Stop")->trigger();
        QVERIFY(!window->isRotating());
        // Darstellung makes a new picture whose seed is the generator state before the command.
        const std::uint32_t seed = window->randomSource().GeneratorState;
        command("Darstellung")->trigger();
        QCOMPARE(window->shownRecipe().Seed, seed);
        command("Farbrotation")->trigger();
        QVERIFY(window->isRotating());
        // The pointer hides when it rests, and shows when it moves.
        QTRY_COMPARE_WITH_TIMEOUT(PictureArea(*window)->cursor().shape(), Qt::BlankCursor, 5000);
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(PictureArea(*window), &move);
        QCOMPARE(PictureArea(*window)->cursor().shape(), Qt::ArrowCursor);

        press(Qt::Key_Escape);
        QTRY_VERIFY(!window->isFullScreen());
        // Leaving full screen restores the earlier window size, and the picture is made again at
        // the area's width.
        QTRY_COMPARE(window->size(), windowSize);
        QVERIFY(FactorEdit(*window)->isVisible());
        QCOMPARE(window->heightMap().Width, PictureArea(*window)->width());
        // Darstellung is a context-menu command only in full screen, so it is hidden again in the
        // window.
        QVERIFY(!command("Darstellung")->isVisible());
    }

    // Where the strip is hidden its keys still work, from the menu's
    // commands, which show them, and Space starts and stops the rotation;
    // in the window the buttons take the keys again and Space is the
    // focused control's.
    void theStripsKeysWorkInFullScreenAndSpaceRotates()
    {
        FactorEdit(*window)->setFocus();
        press(Qt::Key_F11, Qt::NoModifier, FactorEdit(*window));
        QTRY_VERIFY(window->isFullScreen());
        QTRY_VERIFY(!RenderButton(*window)->isVisible());
        // The keys go where a user's go: to the control with the focus,
        // which a hidden field must not keep.
        QCOMPARE(QApplication::focusWidget(), PictureArea(*window));
        QCOMPARE(command("Darstellung")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_D));
        QCOMPARE(command("Farbrotation")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F));
        const std::uint32_t state = window->randomSource().GeneratorState;
        press(Qt::Key_D, Qt::AltModifier);
        QCOMPARE(window->shownRecipe().Seed, state); // a new picture, from the run's next draw
        press(Qt::Key_F, Qt::AltModifier);
        QVERIFY(window->isRotating());
        QCOMPARE(command("Stop")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
        press(Qt::Key_S, Qt::AltModifier);
        QVERIFY(!window->isRotating());
        press(Qt::Key_Space);
        QVERIFY(window->isRotating());
        // In full screen the overview lists the strip's commands with their keys and the rule for
        // Space.
        const QString overview = ShowCommandOverview(*window).Text;
        for (const char* line : {"  Darstellung (Alt+D)\n", "  Stop (Alt+S)\n", "Leertaste startet und hält"})
            QVERIFY2(overview.contains(QString::fromUtf8(line)), line);
        window->activateWindow(); // again after the overview
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        press(Qt::Key_Space);
        QVERIFY(!window->isRotating());

        press(Qt::Key_Escape);
        QTRY_VERIFY(!window->isFullScreen());
        QTRY_VERIFY(RenderButton(*window)->isVisible());
        QCOMPARE(QApplication::focusWidget(), FactorEdit(*window)); // back where it was
        QVERIFY(!window->commandOverview().contains("  Darstellung (Alt+D)\n")); // named under the strip
        // In the window Space goes to the factor field, which takes it as text, so the rotation
        // stays stopped.
        press(Qt::Key_Space, Qt::NoModifier, FactorEdit(*window));
        QCOMPARE(FactorEdit(*window)->text(), "1 ");
        QVERIFY(!window->isRotating());
        RotationButton(*window)->setFocus();
        press(Qt::Key_Space, Qt::NoModifier, RotationButton(*window)); // presses the button, once
        QTRY_VERIFY(window->isRotating());
        // After the wait the rotation still runs, showing that the key pressed the button once and
        // did not toggle it twice.
        QTest::qWait(300);
        QVERIFY(window->isRotating());
        const std::uint32_t stateInTheWindow = window->randomSource().GeneratorState;
        press(Qt::Key_S, Qt::AltModifier); // the button's key, once
        QTRY_VERIFY(!window->isRotating());
        press(Qt::Key_D, Qt::AltModifier);
        // Alt+D is the button's key again, and its new picture's seed is the state from before the
        // press.
        QTRY_COMPARE(window->shownRecipe().Seed, stateInTheWindow);
    }

    void aPictureOfTheScreensSizeOpensInFullScreen()
    {
        const QSize screen = window->screen()->size();
        const QTemporaryDir folder;
        const std::string path = folder.filePath("screen.png").toStdString();
        std::ostringstream out, err;
        // A PNG of the screen's size is written at tick 30. Opening it must bring full screen and
        // show exactly the image read from the file.
        QCOMPARE(RunRenderCommand({"--seed", "5", "--size", std::to_string(screen.width()) + "x" + std::to_string(screen.height()),
                                   "--ticks", "30", path},
                                  out, err),
                 0);
        window->openPicture(QString::fromStdString(path));
        QTRY_VERIFY(window->isFullScreen());
        QTRY_COMPARE(window->size(), screen);
        QTRY_COMPARE(window->shownRecipe().Seed, 5u);
        QCOMPARE(ShownPicture(*window), AsImage(ReadPng(path)));
        press(Qt::Key_Left, Qt::AltModifier); // back to the window's picture, in the window
        QTRY_VERIFY(!window->isFullScreen());
    }

    void f1ShowsTheCommandsAndTheirKeys()
    {
        // The F1 overview must name commands, their keys, the Alt modifier of the run's steps and
        // the double click.
        const QString overview = ShowCommandOverview(*window).Text;
        for (const char* text : {"Vorheriges Bild", "Alt+", "Vollbild", "F11", "Farbrotation rückwärts", "Schneller",
                                 "Farben einen Schritt zurück", "Bild speichern", "Doppelklick"})
            QVERIFY2(overview.contains(QString::fromUtf8(text)), text);
    }
};

QTEST_MAIN(HandRotationWindowTest)
#include "hand_rotation_window_test.moc"
