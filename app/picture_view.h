#pragma once

#include "colour_rows.h"
#include "height_map.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class WaylandPictureSurface;

// The picture area. It shows a height map through a colouring and colours
// the map's cells straight into the window's backing store as it paints, so
// the pixels on screen are made in one place, and a tick of the colour
// rotation costs one colouring pass and no copy. Copies of the picture are
// coloured from the same map and colouring on demand.
class PictureView : public QWidget {
    Q_OBJECT

public:
    explicit PictureView(QWidget* parent = nullptr);
    ~PictureView() override;

    // From the next paint on, shows map through colourer, a cell to a
    // device pixel, at the area's top-left; the view shares the map until the next call. Beside the
    // picture, and without one, the area shows the window's background
    // (its palette's window colour).
    void showPicture(std::shared_ptr<const fluxel::HeightMap> map, const fluxel::RowColourer& colourer);
    void showNothing();
    // Shows what showPicture() gave, or nothing, now: on the picture's own
    // surface where the window has one (on Wayland), else by painting.
    void present();

    // The area's size in device pixels, the size of a map that fills it: a
    // map cell is a device pixel, so on a screen of device pixel ratio 2 the
    // map has twice the area's size in each direction.
    QSize sizeInPixels() const;

    // The pixels shown, at the map's size, so in device pixels; a null image
    // when none are.
    // Throws std::bad_alloc when there is no memory for it.
    QImage picture() const;

signals:
    // A paint found no memory for the pixels it was to draw, and drew
    // nothing. Once for a picture: again only after a paint that succeeded
    // or for another picture, so that the paints which follow a report do
    // not repeat it.
    void paintFailed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void colour(const QRect& cells, uchar* pixels, qsizetype stride) const;
    bool presentOnOwnSurface();
    void reportPaintFailure();

    std::shared_ptr<const fluxel::HeightMap> map_;
    std::optional<fluxel::RowColourer> colourer_;
    bool paintFailureReported_ = false;
    std::unique_ptr<WaylandPictureSurface> ownSurface_;
    bool ownSurfaceTried_ = false;
    bool onOwnSurface_ = false; // the picture's cells are not painted then
    bool paintNeeded_ = true;   // the area beside the picture has changed
};
