/*
 * Drives a shown window through a seeded random mix of resizes, render clicks, palette choices,
 * rotation toggles and rotation ticks, and checks after every step that the buttons, the palette
 * list, the rotation timer and the shown picture agree with the height map. After the storm it
 * stops any rotation, returns to the design size and renders from a seed it sets itself. It then
 * compares the cells, the loaded palette, the shown picture and the window title with what is
 * computed independently from that seed and from the last palette chosen.
 */
#include "window_testing.h"

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <random>

using namespace fluxel;
using namespace fluxel::testing_support;

namespace {

constexpr int kLargestSide = 2000;
constexpr int kSizeChanges = 500;

// Most sizes are small, so that the storm stays quick under AddressSanitizer;
// some are lines one cell thick or empty, a few are large.
QSize PickPictureArea(std::mt19937& random)
{
    // The range is inclusive, so upTo(9) gives ten equally likely cases: cases 0 to 4 each take a
    // tenth, and the default takes half.
    const auto upTo = [&](int most) { return std::uniform_int_distribution<int>(0, most)(random); };
    switch (upTo(9)) {
    case 0:
        return QSize(1, upTo(kLargestSide));
    case 1:
        return QSize(upTo(kLargestSide), 1);
    case 2:
        return QSize(0, upTo(kLargestSide));
    case 3:
        return QSize(upTo(kLargestSide), 0);
    case 4:
        // Only one draw in five of upTo(4) is 0, so large areas come up for one size change in
        // fifty.
        return upTo(4) == 0 ? QSize(upTo(kLargestSide), upTo(kLargestSide)) : QSize(upTo(300), upTo(300));
    default:
        return QSize(upTo(64), upTo(64));
    }
}

} // namespace

class ResizeStormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    void verifyConsistent(int step) const
    {
        const QString where = QString("after step %1").arg(step);
        const HeightMap& map = window->heightMap();
        QVERIFY2(!window->isBusy(), qPrintable(where));
        QVERIFY2(RenderButton(*window)->isEnabled(), qPrintable(where));
        // The palette list is enabled exactly when no rotation runs, and the timer is active
        // exactly when one does.
        QVERIFY2(PaletteBox(*window)->isEnabled() != window->isRotating(), qPrintable(where));
        QVERIFY2(RotationTimer(*window)->isActive() == window->isRotating(), qPrintable(where));
        const QImage shown = PictureArea(*window)->picture();
        QVERIFY2(map.Cells.empty() ? shown.isNull() : shown.size() == QSize(map.Width, map.Height), qPrintable(where));
        // Every size change renders a picture of the new size, and nothing else changes the size.
        const QSize area = PictureArea(*window)->size();
        // An area with a zero side, such as 0 × 37, must leave a 0 × 0 map rather than a map with
        // one side empty.
        QVERIFY2(QSize(map.Width, map.Height) == (area.isEmpty() ? QSize(0, 0) : area), qPrintable(where));
    }

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        // The C locale keeps '.' as the decimal separator in the title, which the pattern at the
        // end expects.
        window->setLocale(QLocale::c());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void pictureStaysExactThroughAStormOfSizes()
    {
        MessageBoxAnswerer noFailureShown;
        // A fixed seed makes every run take the same steps, so a failure repeats.
        std::mt19937 random(20240611);
        // The draw lies in 0 to 99, so chance(40) holds for 40 of the 100 values.
        const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
        QString palette = PaletteBox(*window)->currentText();

        // Step counts every action, while sizesTried counts only resizes, so the storm ends after
        // kSizeChanges resizes however many other actions come between.
        for (int step = 0, sizesTried = 0; sizesTried < kSizeChanges; ++step) {
            if (chance(40)) {
                const QSize area = PickPictureArea(random);
                // A window lower than the control strip leaves the picture area's height as it was.
                const int windowHeight = chance(5) ? std::uniform_int_distribution<int>(0, kControlStripHeight - 1)(random)
                                                   : area.height() + kControlStripHeight;
                window->resize(area.width(), windowHeight);
                ++sizesTried;
            } else if (chance(25)) {
                RenderButton(*window)->click();
            } else if (chance(25) && PaletteBox(*window)->isEnabled()) {
                const int entry = std::uniform_int_distribution<int>(0, PaletteBox(*window)->count() - 1)(random);
                PaletteBox(*window)->setCurrentIndex(entry);
                palette = PaletteBox(*window)->itemText(entry);
            } else if (chance(40)) {
                RotationButton(*window)->click();
            } else if (window->isRotating()) {
                for (int ticks = std::uniform_int_distribution<int>(1, 5)(random); ticks > 0; --ticks)
                    window->advanceRotation();
            }
            verifyConsistent(step);
            // A failed QVERIFY2 returns only from verifyConsistent, so the loop has to stop here
            // itself.
            if (QTest::currentTestFailed())
                return;
        }

        if (window->isRotating())
            RotationButton(*window)->click();
        window->resize(kDesignPictureWidth, kDesignPictureHeight + kControlStripHeight);
        QCOMPARE(PictureArea(*window)->size(), QSize(kDesignPictureWidth, kDesignPictureHeight));
        // The seed comes from the storm's generator and goes into the window's source, so
        // GeneratedMap with the same seed predicts the cells.
        const std::uint32_t seed = random();
        window->randomSource().GeneratorState = seed;
        window->render();

        const HeightMap expected = GeneratedMap(kDesignPictureWidth, kDesignPictureHeight, 1, seed);
        QCOMPARE(window->heightMap().Cells, expected.Cells);
        QCOMPARE(window->loadedPalette(), StoredPalette(palette.toStdString()));
        QCOMPARE(ShownPicture(*window), ExpectedPicture(expected, StoredPalette(palette.toStdString())));
        // Matches digits with an optional fraction and an optional exponent such as E-5.
        const QString number = "\\d+(\\.\\d+)?(E-?\\d+)?";
        QVERIFY2(QRegularExpression(QString("^Fluxel %1 ms / %1 ms / 352800 Pixel$").arg(number))
                     .match(window->windowTitle())
                     .hasMatch(),
                 qPrintable(window->windowTitle()));
        // MessageBoxAnswerer keeps the text of any message box shown, so an empty text means none
        // appeared.
        QCOMPARE(noFailureShown.Text, QString());
    }
};

QTEST_MAIN(ResizeStormTest)
#include "resize_storm_test.moc"
