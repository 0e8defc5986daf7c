// The icon at every size it is installed at: a cloud in many colours on
// transparency, whole, without seams, and the window's the 64-pixel one.

#include <QColor>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <array>

namespace {

QImage InstalledIcon(int size)
{
    return QImage(QString(FLUXEL_ICON_DIR "/%1x%1/apps/fluxel.png").arg(size));
}

} // namespace

class IconTest : public QObject {
    Q_OBJECT

private slots:
    void eachSize_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%d", size) << size;
    }

    // Transparent around, opaque inside: the corners see through, the
    // centre does not.
    void eachSize()
    {
        QFETCH(int, size);
        const QImage icon = InstalledIcon(size).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.size(), QSize(size, size));
        const int last = size - 1;
        for (QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            QCOMPARE(qAlpha(icon.pixel(corner)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);

        // No seams or slivers: a pixel that is partly transparent lies on
        // the outline, beside one that is wholly so.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int alpha = qAlpha(icon.pixel(x, y));
                if (alpha == 0 || alpha == 255)
                    continue;
                bool besideTransparency = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint neighbour(x + dx, y + dy);
                        besideTransparency |= !icon.rect().contains(neighbour) || qAlpha(icon.pixel(neighbour)) == 0;
                    }
                QVERIFY2(besideTransparency, qPrintable(QString("a sliver at (%1, %2), alpha %3").arg(x).arg(y).arg(alpha)));
            }

        // Colours: the opaque pixels run through at least four of the six
        // sixths of the colour circle, each with a share of its own.
        std::array<int, 6> sixths{};
        int opaque = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QColor colour = QColor::fromRgba(icon.pixel(x, y));
                if (colour.alpha() < 255 || colour.hsvSaturation() < 128 || colour.value() < 128)
                    continue; // the dark rim, and grey
                ++opaque;
                ++sixths[std::size_t(colour.hsvHue() / 60)];
            }
        const auto wellShown = std::count_if(sixths.begin(), sixths.end(), [&](int count) { return count * 20 >= opaque; });
        QVERIFY2(wellShown >= 4, qPrintable(QString("colours in only %1 sixths of the circle").arg(wellShown)));
    }

    void theWindowCarriesThe64PixelIcon()
    {
        QCOMPARE(QImage(":/fluxel.png").convertToFormat(QImage::Format_ARGB32),
                 InstalledIcon(64).convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(IconTest)
#include "icon_test.moc"
