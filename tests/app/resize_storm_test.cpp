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

constexpr int kStripHeight = 56;
constexpr int kLargestSide = 2000;
constexpr int kSizeChanges = 500;

// Most sizes are small, so that the storm stays quick under AddressSanitizer;
// some are lines one cell thick or empty, a few are large.
QSize PickPictureArea(std::mt19937& random)
{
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
        return upTo(4) == 0 ? QSize(upTo(kLargestSide), upTo(kLargestSide)) : QSize(upTo(300), upTo(300));
    default:
        return QSize(upTo(64), upTo(64));
    }
}

} // namespace

class ResizeStormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    void verifyConsistent(int step) const
    {
        const QString where = QString("after step %1").arg(step);
        const HeightMap& map = form->PictureMap();
        const Image& image = form->PictureImage();
        QVERIFY2(!form->IsBusy(), qPrintable(where));
        QVERIFY2(form->Button1->isEnabled(), qPrintable(where));
        QVERIFY2(form->CB1->isEnabled() != form->IsRotating(), qPrintable(where));
        QVERIFY2(form->Timer1->isActive() == form->IsRotating(), qPrintable(where));
        QVERIFY2(image.Width == map.Width && image.Height == map.Height, qPrintable(where));
        // Every size change renders a picture of the new size, and nothing else changes the size.
        const QSize area = form->PaintBox1->size();
        QVERIFY2(QSize(map.Width, map.Height) == (area.isEmpty() ? QSize(0, 0) : area), qPrintable(where));
    }

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->setLocale(QLocale::c());
        form->show();
    }
    void cleanup() { form.reset(); }

    void pictureStaysExactThroughAStormOfSizes()
    {
        MessageBoxAnswerer noFailureShown;
        std::mt19937 random(20240611);
        const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
        QString palette = form->CB1->currentText();

        for (int step = 0, sizesTried = 0; sizesTried < kSizeChanges; ++step) {
            if (chance(40)) {
                const QSize area = PickPictureArea(random);
                // A window lower than the control strip leaves the picture area's height as it was.
                const int windowHeight = chance(5) ? std::uniform_int_distribution<int>(0, kStripHeight - 1)(random)
                                                   : area.height() + kStripHeight;
                form->resize(area.width(), windowHeight);
                ++sizesTried;
            } else if (chance(25)) {
                form->Button1->click();
            } else if (chance(25) && form->CB1->isEnabled()) {
                const int entry = std::uniform_int_distribution<int>(0, form->CB1->count() - 1)(random);
                form->CB1->setCurrentIndex(entry);
                palette = form->CB1->itemText(entry);
            } else if (chance(40)) {
                form->Button2->click();
            } else if (form->IsRotating()) {
                for (int ticks = std::uniform_int_distribution<int>(1, 5)(random); ticks > 0; --ticks)
                    form->Timer1Timer();
            }
            verifyConsistent(step);
            if (QTest::currentTestFailed())
                return;
        }

        if (form->IsRotating())
            form->Button2->click();
        form->resize(600, 588 + kStripHeight);
        QCOMPARE(form->PaintBox1->size(), QSize(600, 588));
        const std::uint32_t seed = random();
        form->Random().GeneratorState = seed;
        form->D1Click();

        const HeightMap expected = GeneratedMap(600, 588, 1, seed);
        QCOMPARE(form->PictureMap().Cells, expected.Cells);
        QCOMPARE(form->LoadedPalette(), StoredPalette(palette.toStdString()));
        QCOMPARE(ShownPicture(*form), ExpectedPicture(expected, StoredPalette(palette.toStdString())));
        const QString number = "\\d+(\\.\\d+)?(E-?\\d+)?";
        QVERIFY2(QRegularExpression(QString("^Fluxel %1 ms / %1 ms / 352800 Pixel$").arg(number))
                     .match(form->windowTitle())
                     .hasMatch(),
                 qPrintable(form->windowTitle()));
        QCOMPARE(noFailureShown.Text, QString());
    }
};

QTEST_MAIN(ResizeStormTest)
#include "resize_storm_test.moc"
