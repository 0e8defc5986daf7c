#include "window_testing.h"

#include "rotation.h"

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

HeightMap Baked(HeightMap map, std::int32_t counter)
{
    BakeRotation(map, counter);
    return map;
}

} // namespace

class RotationWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    const Palette firestrm = StoredPalette("firestrm");

    void tick(int count)
    {
        for (int i = 0; i < count; ++i)
            form->Timer1Timer();
    }
    QImage cycled(const HeightMap& map, std::int32_t counter) const
    {
        return ExpectedPicture(map, firestrm, CycledIndexTable(counter));
    }
    const std::vector<std::uint8_t>& cells() const { return form->PictureMap().Cells; }
    void verifyIdle() const
    {
        QVERIFY(!form->IsRotating());
        QCOMPARE(form->Button2->text(), "Farbrotation");
        QVERIFY(form->CB1->isEnabled());
        QVERIFY(!form->Timer1->isActive());
    }

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
    }
    void cleanup() { form.reset(); }

    void buttonStartsTheTimerAndStopsWithTheBake()
    {
        const HeightMap map = form->PictureMap();
        form->Button2->click();
        QVERIFY(form->IsRotating());
        QCOMPARE(form->Button2->text(), "Stop");
        QVERIFY(!form->CB1->isEnabled());
        QVERIFY(form->Button1->isEnabled());
        QCOMPARE(form->Timer1->interval(), 20);
        QTRY_VERIFY(form->RotationCounter() >= 3); // ticks from the timer itself

        form->Button2->click();
        verifyIdle();
        const std::int32_t reached = form->RotationCounter();
        QCOMPARE(ShownPicture(*form), cycled(map, reached)); // the last tick's colours stay
        QCOMPARE(cells(), Baked(map, reached).Cells);
    }

    void eachTickShowsTheNextStep()
    {
        const HeightMap map = form->PictureMap();
        form->StartRotation();
        for (std::int32_t counter = 1; counter <= 3; ++counter) {
            form->Timer1Timer();
            QCOMPARE(form->RotationCounter(), counter);
            QCOMPARE(ShownPicture(*form), cycled(map, counter));
        }
    }

    void stopRightAfterStartOnlyFillsUnwrittenCells()
    {
        form->resize(1, 56 + 7); // a picture one pixel wide leaves cells unwritten
        const HeightMap map = form->PictureMap();
        QCOMPARE(map.Width, 1);
        QVERIFY(std::count(map.Cells.begin(), map.Cells.end(), 0) > 0);
        form->Button2->click();
        form->Button2->click();
        QCOMPARE(form->RotationCounter(), 0);
        for (std::size_t i = 0; i < map.Cells.size(); ++i)
            QCOMPARE(cells()[i], map.Cells[i] == 0 ? 1 : map.Cells[i]);
    }

    void renderDuringRotationOnlyStopsIt()
    {
        const HeightMap map = form->PictureMap();
        form->StartRotation();
        tick(2);
        const QImage lastTick = ShownPicture(*form);
        const QString caption = form->windowTitle();
        const std::uint32_t state = form->Random().GeneratorState;

        form->Button1->click();
        verifyIdle();
        QCOMPARE(cells(), Baked(map, 2).Cells);
        QCOMPARE(ShownPicture(*form), lastTick);
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(form->Random().GeneratorState, state);

        form->Button1->click();
        QCOMPARE(cells(), GeneratedMap(600, 588, 1, state).Cells);
    }

    void resizeDuringRotationStopsItWithoutTheBake()
    {
        form->StartRotation();
        tick(2);
        form->Random().GeneratorState = 55;
        form->resize(300, 256);
        verifyIdle();
        QCOMPARE(cells(), GeneratedMap(300, 200, 1, 55).Cells);
    }

    void paletteListIsIgnoredWhileRotating()
    {
        form->StartRotation();
        tick(1);
        const QImage shown = ShownPicture(*form);
        form->CB1->setCurrentIndex(form->CB1->findText("grey")); // as if the disabled list changed anyway
        QCOMPARE(form->LoadedPalette(), firestrm);
        QCOMPARE(ShownPicture(*form), shown);
    }

    void closingDuringRotationStopsItWithTheBake()
    {
        const HeightMap map = form->PictureMap();
        form->StartRotation();
        tick(4);
        form->close();
        QVERIFY(!form->IsRotating());
        QCOMPARE(cells(), Baked(map, 4).Cells);
    }

    void savedPicturesNameTheirBakesAndTick()
    {
        QTemporaryDir directory;
        const auto save = [&](const QString& name) {
            form->SavePicture(directory.filePath(name));
            return ReadPng(directory.filePath(name).toStdString());
        };
        const auto remade = [&](const RgbPicture& saved) {
            return RemadeFromItsCommand(saved, directory.filePath("remade.png").toStdString());
        };
        form->StartRotation();
        tick(3);
        form->StopRotation();
        form->StartRotation();
        tick(7);

        const RgbPicture turning = save("turning.png");
        QCOMPARE(turning.Texts.at("Bakes"), "3");
        QCOMPARE(turning.Texts.at("Ticks"), "7");
        QCOMPARE(AsImage(turning), ShownPicture(*form));
        QCOMPARE(remade(turning).Rgb, turning.Rgb);

        form->StopRotation();
        const RgbPicture stopped = save("stopped.png");
        QCOMPARE(stopped.Texts.at("Bakes"), "3,7");
        QCOMPARE(stopped.Texts.count("Ticks"), 0u);
        QCOMPARE(AsImage(stopped), ExpectedPicture(form->PictureMap(), firestrm)); // the map's still picture
        QCOMPARE(remade(stopped).Rgb, stopped.Rgb);
    }

    void counterStaysWithinItsPeriod()
    {
        form->resize(8, 56 + 6); // small, for a whole period of ticks
        const HeightMap map = form->PictureMap();
        form->StartRotation();
        tick(kCounterPeriod);
        QCOMPARE(form->RotationCounter(), 0);
        QCOMPARE(ShownPicture(*form), cycled(map, kCounterPeriod));

        QTemporaryDir directory;
        form->SavePicture(directory.filePath("wrapped.png"));
        const RgbPicture wrapped = ReadPng(directory.filePath("wrapped.png").toStdString());
        QCOMPARE(wrapped.Texts.at("Ticks"), std::to_string(kCounterPeriod));
        QCOMPARE(AsImage(wrapped), ShownPicture(*form));
    }
};

QTEST_MAIN(RotationWindowTest)
#include "rotation_window_test.moc"
