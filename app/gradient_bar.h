#pragma once

#include "made_palettes.h"

#include <QWidget>

#include <vector>

// The 256 entries of a gradient as a bar, its stops as handles below it. A
// click beside the handles adds a stop there, in the colour the bar shows;
// a handle is dragged along, between its neighbours; a double-click on one
// recolours it in Qt's colour dialog; Delete or a right-click removes the
// selected one. The keys do the same: Insert adds a stop halfway to the
// next, Up and Down select, Left and Right move (by 10 with Shift), Space
// recolours. The stops at 0 and 255 stay where they are: they can be
// recoloured only.
class GradientBar : public QWidget {
    Q_OBJECT

public:
    explicit GradientBar(QWidget* parent = nullptr);

    const std::vector<fluxel::GradientStop>& stops() const { return stops_; }
    void setStops(std::vector<fluxel::GradientStop> stops);
    int selectedStop() const { return selected_; }

    // The steps a user takes, callable without the mouse: each returns
    // whether the stops changed.
    bool addStop(int position);
    bool moveStop(int index, int position);
    bool recolourStop(int index, const QColor& colour);
    bool removeStop(int index);
    // Qt's colour dialog for the stop, which takes the colour chosen.
    void askForColour(int index);

    // The entry under a point of the widget, and the point of an entry.
    int positionAt(int x) const;
    int xOf(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void stopsChanged();
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int stopNear(int x) const;
    void select(int index);

    std::vector<fluxel::GradientStop> stops_;
    int selected_ = 0;
    bool dragging_ = false;
};
