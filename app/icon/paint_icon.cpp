// Paints the program's icon, a cloud filled with a Fluxel picture in the
// default palette's colours, and writes it as a SIZE × SIZE PNG:
//   fluxel-paint-icon SIZE OUTPUT.png
// The picture is made by the window's own generator. The outline is one
// path, filled once and drawn once, so no seams show at any size.

#include "generator.h"
#include "palettes.h"
#include "picture_defaults.h"
#include "random.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A picture that runs through the whole colour circle inside the cloud,
// generated once at the largest size and scaled to each: small icons get
// the same colours, smoothed, and every size shows the same cloud.
constexpr int kPictureSize = 256;
constexpr std::uint32_t kSeed = 42;
constexpr std::int32_t kFactor = 2;

// The cloud: a large bump in the middle, a smaller one on each side, and a
// flat bottom between them, drawn with a rim `rim` pixels wide. Its edges
// and the bumps' outermost points lie where the rim's outer edge falls on
// pixel borders, so the outline stays crisp on the smallest icons too.
QPainterPath CloudOutline(int size, int rim)
{
    const double grid = rim % 2 == 1 ? 0.5 : 0.0;
    const auto snapped = [&](double unit) { return std::round(unit * size - grid) + grid; };
    const auto radius = [&](double unit) { return std::round(unit * size); };
    const double left = snapped(0.08), right = snapped(0.92), top = snapped(0.20), bottom = snapped(0.80);
    const double leftRadius = radius(0.17), rightRadius = radius(0.20), middleRadius = radius(0.26);
    const auto bump = [](double x, double y, double r) {
        QPainterPath path;
        path.addEllipse(QPointF(x, y), r, r);
        return path;
    };
    QPainterPath base;
    base.addRect(QRectF(QPointF(left + leftRadius, snapped(0.55)), QPointF(right - rightRadius, bottom)));
    return base.united(bump(snapped(0.45), top + middleRadius, middleRadius))
        .united(bump(left + leftRadius, bottom - leftRadius, leftRadius))
        .united(bump(right - rightRadius, bottom - rightRadius, rightRadius))
        .simplified();
}

// A Fluxel picture in the default palette's colours, at the icon's size.
QImage CloudPicture(int size)
{
    fluxel::HeightMap map(kPictureSize, kPictureSize);
    fluxel::RandomSource random{kSeed};
    fluxel::GenerateMap(map, random, kFactor, false);
    fluxel::Palette palette;
    fluxel::LoadStoredPalette(palette, fluxel::kDefaultPalette);
    QImage picture(kPictureSize, kPictureSize, QImage::Format_RGB32);
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x) {
            const std::size_t entry = 3 * std::size_t(map.at(x, y));
            picture.setPixel(x, y, qRgb(palette[entry], palette[entry + 1], palette[entry + 2]));
        }
    return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PaintIcon(int size)
{
    // A dark rim keeps the outline on light and dark backgrounds alike. It
    // is painted whole first and the picture within it after, so that only
    // the outer edge is smoothed against the background: where two smoothed
    // edges met, a pixel inside would let a little of it through.
    const int rim = std::max(1, int(std::lround(size / 40.0)));
    const QPainterPath cloud = CloudOutline(size, rim);
    QPainterPathStroker stroker;
    stroker.setWidth(rim);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath rimBand = stroker.createStroke(cloud);
    const QPainterPath inside = cloud.subtracted(rimBand);

    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(45, 20, 80));
    painter.drawPath(cloud.united(rimBand));
    painter.setBrush(CloudPicture(size));
    painter.drawPath(inside);
    // A soft light from above makes the flat picture a rounded cloud.
    QLinearGradient light(0, size * 0.2, 0, size * 0.8);
    light.setColorAt(0, QColor(255, 255, 255, 110));
    light.setColorAt(0.5, QColor(255, 255, 255, 0));
    light.setColorAt(1, QColor(0, 0, 40, 60));
    painter.setBrush(light);
    painter.drawPath(inside);
    painter.end();
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    char* end = nullptr;
    const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: fluxel-paint-icon SIZE OUTPUT.png   (SIZE 16..1024)\n");
        return 2;
    }
    if (!PaintIcon(int(size)).save(argv[2], "PNG")) {
        std::fprintf(stderr, "fluxel-paint-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
