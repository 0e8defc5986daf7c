// The window on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2, set
// by the test's environment): Qt scales the controls, and the picture is
// drawn at device pixels.
#include "window_testing.h"

#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace fluxel;
using namespace fluxel::testing_support;

namespace {

// The image at one pixel per pixel, whatever device pixel ratio it has.
QImage Plain(QImage image)
{
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class HighDensityWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->devicePixelRatio(), 2);
    }
    void cleanup() { window.reset(); }

    void drawsThePictureAtDevicePixels()
    {
        window->resize(400, 150 + kControlStripHeight);
        window->randomSource().GeneratorState = 1234;
        window->render();
        const QSize pixels = PictureArea(*window)->size() * 2;
        const HeightMap expectedMap = GeneratedMap(pixels.width(), pixels.height(), 1, 1234);
        QCOMPARE(window->heightMap().Cells, expectedMap.Cells);
        QVERIFY2(window->windowTitle().endsWith(QString(" / %1 Pixel").arg(pixels.width() * pixels.height())),
                 qPrintable(window->windowTitle()));
        const QImage expected = ExpectedPicture(expectedMap, StoredPalette(std::string(kDefaultPalette)));
        QCOMPARE(Plain(PictureArea(*window)->grab().toImage()), expected);

        QGuiApplication::clipboard()->clear();
        window->copyPicture();
        QCOMPARE(Plain(QGuiApplication::clipboard()->image()), expected);
        QTemporaryDir directory;
        window->savePicture(directory.filePath("dicht.png"));
        QCOMPARE(AsImage(ReadPng(directory.filePath("dicht.png").toStdString())), expected);
    }

    // However large Qt draws it, the overview of commands lies on the
    // screen with its button; what does not fit scrolls.
    void theCommandOverviewFitsOnTheScreen()
    {
        const ShownOverview shown = ShowCommandOverview(*window);
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY2(screen.contains(shown.Frame) && shown.ButtonOnScreen,
                 qPrintable(QString("%1x%2+%3+%4 on %5x%6, button on screen: %7")
                                .arg(shown.Frame.width())
                                .arg(shown.Frame.height())
                                .arg(shown.Frame.x())
                                .arg(shown.Frame.y())
                                .arg(screen.width())
                                .arg(screen.height())
                                .arg(shown.ButtonOnScreen)));
        QCOMPARE(shown.Text, window->commandOverview());
    }

    // A recorded picture keeps its pixels: on this screen it needs half its
    // size in the window's units.
    void opensARecordedPictureAtItsPixels()
    {
        window->resize(320, 100 + kControlStripHeight);
        window->render();
        QTemporaryDir directory;
        window->savePicture(directory.filePath("dicht.png"));
        const QImage saved = Plain(PictureArea(*window)->grab().toImage());
        window->resize(400, 200 + kControlStripHeight);
        window->openPicture(directory.filePath("dicht.png"));
        QCOMPARE(PictureArea(*window)->size(), QSize(320, 100));
        QCOMPARE(Plain(PictureArea(*window)->grab().toImage()), saved);
    }

    // A side of an odd number of pixels takes half a window unit more than
    // half its pixels: the picture area, rounded up, shows every column and
    // row, with one device pixel of white beside them.
    void opensAnOddSizedPictureWhole_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("odd width and height") << QSize(641, 201);
        QTest::newRow("odd width") << QSize(641, 200);
        QTest::newRow("odd height") << QSize(640, 201);
    }
    void opensAnOddSizedPictureWhole()
    {
        QFETCH(QSize, pixels);
        QTemporaryDir directory;
        const QString path = directory.filePath("ungerade.png");
        std::ostringstream out, err;
        QCOMPARE(RunRenderCommand({"--seed", "5", "--size", QString("%1x%2").arg(pixels.width()).arg(pixels.height()).toStdString(),
                                   path.toStdString()},
                                  out, err),
                 0);
        window->openPicture(path);
        QTRY_COMPARE(window->heightMap().Width, pixels.width());
        QCOMPARE(PictureArea(*window)->size(), QSize((pixels.width() + 1) / 2, (pixels.height() + 1) / 2));
        const QImage shown = Plain(PictureArea(*window)->grab().toImage());
        QCOMPARE(shown.copy(QRect(QPoint(0, 0), pixels)), AsImage(ReadPng(path.toStdString())));
    }
};

QTEST_MAIN(HighDensityWindowTest)
#include "high_density_window_test.moc"
