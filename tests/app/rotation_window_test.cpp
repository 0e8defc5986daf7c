/*
 * Tests the window's colour rotation: the button, timer and palette-list states while it runs, the
 * picture each tick shows, and what stopping does to the height map. Stopping with the button,
 * with the render button or by closing bakes the reached counter into the cells. A resize instead
 * drops the rotation and renders a new map. Saved pictures record the baked rotations under
 * "Bakes" and a running or stopped counter under "Ticks", and the counter wraps after
 * kCounterPeriod ticks. Each expectation is built from a copy of the map taken before the rotation
 * starts, so the window's later changes to its own map cannot affect it.
 */
#include "window_testing.h"

#include "image_files.h"
#include "record_texts.h"
#include "rotation.h"

#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace fluxel;
using namespace fluxel::testing_support;

namespace {

// The map is taken by value, so the caller's copy stays unbaked. The result is the map with a
// rotation of counter steps baked in.
HeightMap Baked(HeightMap map, std::int32_t counter)
{
    BakeRotation(map, counter);
    return map;
}

} // namespace

class RotationWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // The default palette, which every test here keeps except where a palette is chosen on
    // purpose.
    const Palette firestrm = StoredPalette(std::string(kDefaultPalette));

    void tick(int count)
    {
        for (int i = 0; i < count; ++i)
            window->advanceRotation();
    }
    QImage cycled(const HeightMap& map, std::int32_t counter) const
    {
        // The picture the map should show under the default palette with its index table cycled
        // counter steps.
        return ExpectedPicture(map, firestrm, CycledIndexTable(counter));
    }
    // A reference into the window's current map, so it reflects any bake or render made after the
    // call.
    const fluxel::ZeroedBytes& cells() const { return window->heightMap().Cells; }
    void verifyIdle() const
    {
        QVERIFY(!window->isRotating());
        QCOMPARE(RotationButton(*window)->text(), "&Farbrotation");
        QVERIFY(PaletteBox(*window)->isEnabled());
        QVERIFY(!RotationTimer(*window)->isActive());
    }

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void buttonStartsTheTimerAndStopsWithTheBake()
    {
        const HeightMap map = window->heightMap();
        RotationButton(*window)->click();
        QVERIFY(window->isRotating());
        QCOMPARE(RotationButton(*window)->text(), "&Stop");
        QVERIFY(!PaletteBox(*window)->isEnabled());
        QVERIFY(RenderButton(*window)->isEnabled());
        QCOMPARE(RotationTimer(*window)->interval(), 20);
        // QTRY_VERIFY keeps processing events while it polls, so the 20 ms timer itself ticks at
        // least three times.
        QTRY_VERIFY(window->rotationCounter() >= 3); // ticks from the timer itself

        RotationButton(*window)->click();
        verifyIdle();
        // Stopping does not reset the counter, so the reached value is both the last tick's
        // colours and the bake applied to the cells.
        const std::int32_t reached = window->rotationCounter();
        QCOMPARE(ShownPicture(*window), cycled(map, reached)); // the last tick's colours stay
        QCOMPARE(cells(), Baked(map, reached).Cells);
    }

    void eachTickShowsTheNextStep()
    {
        const HeightMap map = window->heightMap();
        window->startRotation();
        // A fresh rotation starts at 0, and each advance adds one, so the first tick shows step 1.
        for (std::int32_t counter = 1; counter <= 3; ++counter) {
            window->advanceRotation();
            QCOMPARE(window->rotationCounter(), counter);
            QCOMPARE(ShownPicture(*window), cycled(map, counter));
        }
    }

    void stopRightAfterStartOnlyFillsUnwrittenCells()
    {
        // A picture one pixel wide leaves cells unwritten; the window makes
        // one from a record, as no window is that narrow.
        QTemporaryDir directory;
        PictureRecipe thin;
        thin.Width = 1;
        thin.Height = 7;
        WriteIndexedPng(directory.filePath("schmal.png").toStdString(), HeightMap(1, 7), Palette{},
                        StaticIndexTable(), RecipeTexts(thin, "schmal.png"));
        window->openPicture(directory.filePath("schmal.png"));
        const HeightMap map = window->heightMap();
        QCOMPARE(map.Width, 1);
        // At least one cell is 0, the unwritten kind that a bake of zero steps must still change.
        QVERIFY(std::count(map.Cells.begin(), map.Cells.end(), 0) > 0);
        RotationButton(*window)->click();
        RotationButton(*window)->click();
        QCOMPARE(window->rotationCounter(), 0);
        for (std::size_t i = 0; i < map.Cells.size(); ++i)
            QCOMPARE(cells()[i], map.Cells[i] == 0 ? 1 : map.Cells[i]);
    }

    void renderDuringRotationOnlyStopsIt()
    {
        const HeightMap map = window->heightMap();
        window->startRotation();
        tick(2);
        const QImage lastTick = ShownPicture(*window);
        const QString caption = window->windowTitle();
        // The generator state is kept to show that stopping draws nothing from it, and the second
        // click then renders from exactly that state.
        const std::uint32_t state = window->randomSource().GeneratorState;

        RenderButton(*window)->click();
        verifyIdle();
        QCOMPARE(cells(), Baked(map, 2).Cells);
        QCOMPARE(ShownPicture(*window), lastTick);
        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(window->randomSource().GeneratorState, state);

        RenderButton(*window)->click();
        QCOMPARE(cells(), GeneratedMap(kDesignPictureWidth, kDesignPictureHeight, 1, state).Cells);
    }

    void resizeDuringRotationStopsItWithoutTheBake()
    {
        window->startRotation();
        tick(2);
        window->randomSource().GeneratorState = 55;
        // The rotation ends without a bake. The new 300 × 200 area is rendered from state 55
        // instead.
        window->resize(300, 256);
        verifyIdle();
        QCOMPARE(cells(), GeneratedMap(300, 200, 1, 55).Cells);
    }

    void paletteListIsIgnoredWhileRotating()
    {
        window->startRotation();
        tick(1);
        const QImage shown = ShownPicture(*window);
        // setCurrentIndex changes even a disabled list, and the window must not load the palette
        // or recolour while rotating.
        PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText("grey")); // as if the disabled list changed anyway
        QCOMPARE(window->loadedPalette(), firestrm);
        QCOMPARE(ShownPicture(*window), shown);
    }

    void closingDuringRotationStopsItWithTheBake()
    {
        const HeightMap map = window->heightMap();
        window->startRotation();
        tick(4);
        // Closing stops the rotation with a bake of the four ticks.
        window->close();
        QVERIFY(!window->isRotating());
        QCOMPARE(cells(), Baked(map, 4).Cells);
    }

    void savedPicturesNameTheirBakesAndTick()
    {
        QTemporaryDir directory;
        const auto save = [&](const QString& name) {
            window->savePicture(directory.filePath(name));
            return ReadPng(directory.filePath(name).toStdString());
        };
        const auto remade = [&](const RgbPicture& saved) {
            return RemadeFromItsCommand(saved, directory.filePath("remade.png").toStdString());
        };
        window->startRotation();
        tick(3);
        // This stop bakes 3 into the cells, so the saves below list "3" under Bakes while the
        // second rotation runs.
        window->stopRotation();
        window->startRotation();
        tick(7);

        const QImage shownAtSeven = ShownPicture(*window);
        const RgbPicture turning = save("turning.png");
        QCOMPARE(turning.Texts.at("Bakes"), "3");
        // The running rotation's counter is recorded under Ticks, apart from the bakes already
        // made.
        QCOMPARE(turning.Texts.at("Ticks"), "7");
        QCOMPARE(AsImage(turning), shownAtSeven);
        // Remaking the picture from its recorded command has to give the same pixels.
        QCOMPARE(remade(turning).Rgb, turning.Rgb);

        // Stopped, the screen keeps the last tick's colours, through a repaint
        // too; saved and copied pictures are those colours.
        window->stopRotation();
        // Repainting makes the area paint again from the window's state, so the kept colours do
        // not depend on an earlier paint.
        PictureArea(*window)->repaint();
        QCOMPARE(ShownPicture(*window), shownAtSeven);
        const RgbPicture stopped = save("stopped.png");
        QCOMPARE(stopped.Texts.at("Bakes"), "3");
        QCOMPARE(stopped.Texts.at("Ticks"), "7");
        QCOMPARE(AsImage(stopped), shownAtSeven);
        QCOMPARE(remade(stopped).Rgb, stopped.Rgb);
        window->copyPicture();
        // The clipboard image is converted to RGB32 so the comparison is between pixels, not
        // between image formats.
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), shownAtSeven);

        // A palette chosen afterwards shows the map with both rotations baked.
        PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText("grey"));
        const RgbPicture recoloured = save("recoloured.png");
        // Choosing a palette bakes the stopped 7 as well, so both rotations appear under Bakes and
        // no Ticks remain.
        QCOMPARE(recoloured.Texts.at("Bakes"), "3,7");
        QCOMPARE(recoloured.Texts.count("Ticks"), 0u);
        QCOMPARE(AsImage(recoloured), ExpectedPicture(window->heightMap(), StoredPalette("grey")));
        QCOMPARE(AsImage(recoloured), ShownPicture(*window));
        QCOMPARE(remade(recoloured).Rgb, recoloured.Rgb);
    }

    void counterStaysWithinItsPeriod()
    {
        // An 8 × 6 area keeps a whole period of ticks quick.
        window->resize(8, kControlStripHeight + 6); // small, for a whole period of ticks
        const HeightMap map = window->heightMap();
        window->startRotation();
        tick(kCounterPeriod);
        // After exactly kCounterPeriod ticks the counter wraps to 0, yet the picture still shows
        // the table cycled by the full period.
        QCOMPARE(window->rotationCounter(), 0);
        QCOMPARE(ShownPicture(*window), cycled(map, kCounterPeriod));

        QTemporaryDir directory;
        window->savePicture(directory.filePath("wrapped.png"));
        const RgbPicture wrapped = ReadPng(directory.filePath("wrapped.png").toStdString());
        // The saved record holds the ticks run, kCounterPeriod, rather than the wrapped counter of
        // 0.
        QCOMPARE(wrapped.Texts.at("Ticks"), std::to_string(kCounterPeriod));
        QCOMPARE(AsImage(wrapped), ShownPicture(*window));
    }
};

QTEST_MAIN(RotationWindowTest)
#include "rotation_window_test.moc"
