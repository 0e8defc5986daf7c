#include "picture_view.h"

#include "pixel_ratio.h"
#include "render.h"
#include "wayland_picture_surface.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPlatformSurfaceEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// The image a painter draws into when Qt paints a widget into the window's
// raster backing store, and where the widget's origin lies in it, in device
// pixels; null where pixels cannot be written straight (a grab into a
// pixmap, a screen of fewer than 32 bits, a painter scaled otherwise than
// by a whole device pixel ratio).
QImage* BackingStoreImage(QPainter& painter, QPoint& origin)
{
    QPaintDevice* device = painter.paintEngine()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const qreal ratio = image->devicePixelRatio();
    const QTransform transform = painter.deviceTransform();
    if (ratio != std::floor(ratio) || transform.type() > QTransform::TxScale || transform.m11() != ratio ||
        transform.m22() != ratio)
        return nullptr;
    origin = QPoint(int(transform.dx()), int(transform.dy()));
    return image;
}

// The device pixels a rectangle of the widget covers.
QRect DevicePixels(const QRect& rect, qreal ratio)
{
    return QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio).toAlignedRect();
}

} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted: Qt need not fill a background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

QSize PictureView::sizeInPixels() const
{
    const qreal ratio = PaintedPixelRatio(*this);
    const auto pixels = [ratio](int side) {
        return int(std::min<double>(std::round(side * ratio), std::numeric_limits<int>::max()));
    };
    return QSize(pixels(width()), pixels(height()));
}

PictureView::~PictureView() = default;

void PictureView::showPicture(std::shared_ptr<const fluxel::HeightMap> map, const fluxel::RowColourer& colourer)
{
    if (map != map_)
        paintFailureReported_ = false;
    paintNeeded_ = paintNeeded_ || map != map_;
    map_ = std::move(map);
    colourer_ = colourer;
}

void PictureView::showNothing()
{
    if (map_)
        paintFailureReported_ = false;
    paintNeeded_ = paintNeeded_ || map_;
    map_.reset();
}

// A tick of the rotation on the picture's own surface costs the colouring
// alone; the window paints only when the area beside the picture changes.
void PictureView::present()
{
    if (presentOnOwnSurface() && !paintNeeded_)
        return;
    paintNeeded_ = false;
    repaint();
}

// True when the picture is on its own surface. The surface is made once,
// when the window is first on screen.
bool PictureView::presentOnOwnSurface()
{
    QWindow* handle = window()->windowHandle();
    if (!ownSurfaceTried_ && handle && handle->isExposed()) {
        ownSurfaceTried_ = true;
        ownSurface_ = WaylandPictureSurface::create(handle);
        handle->installEventFilter(this);
    }
    const qreal ratio = PaintedPixelRatio(*this);
    const bool shows = ownSurface_ && map_ && !map_->Cells.empty() && ratio == std::floor(ratio);
    if (!shows) {
        if (onOwnSurface_)
            ownSurface_->hide();
        paintNeeded_ = paintNeeded_ || onOwnSurface_;
        onOwnSurface_ = false;
        return false;
    }
    const QMargins frame = handle->frameMargins();
    const QPoint place = mapTo(window(), QPoint(0, 0)) + QPoint(frame.left(), frame.top());
    if (ownSurface_->show(*map_, *colourer_, sizeInPixels(), place, int(ratio))) {
        paintNeeded_ = paintNeeded_ || !onOwnSurface_;
        onOwnSurface_ = true;
    }
    return onOwnSurface_;
}

// The picture's surface goes with the window's, which Qt destroys when the
// window hides; it is made again when the window is next on screen.
bool PictureView::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        ownSurface_.reset();
        ownSurfaceTried_ = onOwnSurface_ = false;
        paintNeeded_ = true;
    }
    return false;
}

// The picture's own surface is cut to the area anew.
void PictureView::resizeEvent(QResizeEvent*)
{
    if (onOwnSurface_)
        presentOnOwnSurface();
}

QImage PictureView::picture() const
{
    if (!map_ || map_->Cells.empty())
        return QImage();
    QImage image(map_->Width, map_->Height, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    colour(image.rect(), image.bits(), image.bytesPerLine());
    return image;
}

void PictureView::colour(const QRect& cells, uchar* pixels, qsizetype stride) const
{
    fluxel::ColourRegion(*map_, *colourer_, {cells.x(), cells.y(), cells.width(), cells.height()}, pixels,
                         std::size_t(stride));
}

void PictureView::reportPaintFailure()
{
    if (paintFailureReported_)
        return;
    paintFailureReported_ = true;
    emit paintFailed();
}

// A cell of the map is a device pixel: on a screen of device pixel ratio 2
// a map twice the area's size in each direction fills it.
void PictureView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Qt could not map the window's backing store: nothing can be drawn.
    if (!painter.isActive()) {
        reportPaintFailure();
        return;
    }
    const qreal ratio = PaintedPixelRatio(*this);
    const QRect cellsRect = map_ ? QRect(0, 0, map_->Width, map_->Height) : QRect();
    // Beside a picture smaller than the area, or where there is none, the
    // area shows the window's background; a point only partly covered by
    // the picture is filled first and then drawn over.
    const QRegion beside =
        event->region() - QRect(0, 0, int(cellsRect.width() / ratio), int(cellsRect.height() / ratio));
    if (!beside.isEmpty()) {
        painter.setClipRegion(beside);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setClipping(false);
    }
    QPoint origin;
    QImage* target = BackingStoreImage(painter, origin);
    for (const QRect& rect : event->region()) {
        const QRect cells = DevicePixels(rect, ratio) & cellsRect;
        if (cells.isEmpty() || onOwnSurface_)
            continue;
        if (target && target->rect().contains(cells.translated(origin))) {
            const QPoint corner = cells.topLeft() + origin;
            colour(cells, target->scanLine(corner.y()) + 4 * corner.x(), target->bytesPerLine());
            continue;
        }
        QImage part(cells.size(), QImage::Format_RGB32);
        if (part.isNull()) {
            reportPaintFailure();
            return;
        }
        colour(cells, part.bits(), part.bytesPerLine());
        part.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(cells.topLeft()) / ratio, part);
    }
    paintFailureReported_ = false;
}
