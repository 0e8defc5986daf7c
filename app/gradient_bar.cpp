/*
 * Keeps a gradient's stops and draws the 256-entry palette they make as a bar, with a triangular
 * handle under each stop. The mouse and key handlers all go through addStop, moveStop,
 * recolourStop and removeStop. Each of these refuses an edit that would leave the stops out of
 * order or move an end stop, and otherwise repaints and emits stopsChanged. positionAt and xOf map
 * between a widget x and an entry over the same span, so hit tests, dragging and painting agree.
 * selected_ is the stop that the keys act on and that is drawn highlighted.
 */
#include "gradient_bar.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// One entry per colour triple of the palette; entries run 0 to 255.
constexpr int kEntries = 256;
constexpr int kMargin = 8;        // room for the end handles beside the bar
constexpr int kBarHeight = 40;
constexpr int kHandleHeight = 14; // below the bar
constexpr int kGrabDistance = 6;  // how near a press must come to a handle

QColor ColourOf(const fluxel::GradientStop& stop)
{
    return QColor(stop.Colour[0], stop.Colour[1], stop.Colour[2]);
}

} // namespace

GradientBar::GradientBar(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setObjectName("gradientBar");
    setToolTip("Klick oder Einfg: neuer Punkt · Ziehen oder ←/→ (mit Umschalt: 10): verschieben\n"
               "↑/↓: anderer Punkt · Doppelklick oder Leertaste: Farbe · Entf oder Rechtsklick: entfernen");
}

void GradientBar::setStops(std::vector<fluxel::GradientStop> stops)
{
    stops_ = std::move(stops);
    // Keeps the selection inside the new list.
    selected_ = std::clamp(selected_, 0, int(stops_.size()) - 1);
    update();
    emit stopsChanged();
}

bool GradientBar::addStop(int position)
{
    // lower_bound finds the first stop not before the position, which is where the new stop keeps
    // the order. Example: stops 0, 100, 255 and position 50 insert at index 1.
    const auto at = std::lower_bound(stops_.begin(), stops_.end(), position,
                                     [](const fluxel::GradientStop& stop, int p) { return stop.Position < p; });
    // 0 and 255 belong to the end stops, and two stops never share a position.
    if (position <= 0 || position >= kEntries - 1 || (at != stops_.end() && at->Position == position))
        return false;
    // The new stop takes the colour the bar already shows there, so adding it leaves the
    // gradient's look unchanged.
    const fluxel::Palette shown = fluxel::GradientPalette(stops_);
    const fluxel::GradientStop stop{position,
                                    {shown[std::size_t(3 * position)], shown[std::size_t(3 * position + 1)],
                                     shown[std::size_t(3 * position + 2)]}};
    // The place before the insertion: inserting may move the stops.
    const auto index = int(at - stops_.begin());
    stops_.insert(at, stop);
    select(index);
    emit stopsChanged();
    return true;
}

bool GradientBar::moveStop(int index, int position)
{
    // The end stops cannot move.
    if (index <= 0 || index >= int(stops_.size()) - 1)
        return false;
    // A stop stays strictly between its neighbours. With neighbours at 100 and 140, it can move
    // from 101 to 139.
    const int lowest = stops_[std::size_t(index - 1)].Position + 1;
    const int highest = stops_[std::size_t(index + 1)].Position - 1;
    position = std::clamp(position, lowest, highest);
    // A move that changes nothing emits nothing.
    if (position == stops_[std::size_t(index)].Position)
        return false;
    stops_[std::size_t(index)].Position = position;
    update();
    emit stopsChanged();
    return true;
}

bool GradientBar::recolourStop(int index, const QColor& colour)
{
    if (index < 0 || index >= int(stops_.size()) || !colour.isValid())
        return false;
    stops_[std::size_t(index)].Colour = {std::uint8_t(colour.red()), std::uint8_t(colour.green()),
                                         std::uint8_t(colour.blue())};
    update();
    emit stopsChanged();
    return true;
}

bool GradientBar::removeStop(int index)
{
    // The end stops cannot be removed.
    if (index <= 0 || index >= int(stops_.size()) - 1)
        return false;
    stops_.erase(stops_.begin() + index);
    // Selects the stop that moved into the removed one's place. Removing index 2 of 4 stops
    // selects the old index 3, now index 2.
    select(std::min(index, int(stops_.size()) - 1));
    emit stopsChanged();
    return true;
}

int GradientBar::positionAt(int x) const
{
    // The span is the pixels from the first entry to the last, at least 1 so that a narrow widget
    // never divides by zero. Rounding picks the nearest entry. At width 528 the span is 511, x 8
    // gives 0 and x 519 gives 255.
    const int span = std::max(1, width() - 2 * kMargin - 1);
    return std::clamp(((x - kMargin) * (kEntries - 1) + span / 2) / span, 0, kEntries - 1);
}

int GradientBar::xOf(int position) const
{
    const int span = std::max(1, width() - 2 * kMargin - 1);
    // The inverse of positionAt with the same rounding: at width 528, entry 255 lies at x 519.
    return kMargin + (position * span + (kEntries - 1) / 2) / (kEntries - 1);
}

QSize GradientBar::sizeHint() const
{
    // Two pixels per entry at the preferred size; the minimum size allows one.
    return {2 * kEntries + 2 * kMargin, kBarHeight + kHandleHeight + 4};
}

QSize GradientBar::minimumSizeHint() const
{
    return {kEntries + 2 * kMargin, kBarHeight + kHandleHeight + 4};
}

void GradientBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!painter.isActive())
        return;
    const fluxel::Palette shown = fluxel::GradientPalette(stops_);
    for (int i = 0; i < kEntries; ++i) {
        // Each entry's cell runs from halfway after the previous entry's x to halfway before the
        // next. Neighbouring cells therefore meet without gaps, and the last cell ends one pixel
        // past its x.
        const int left = xOf(i) - (i == 0 ? 0 : (xOf(i) - xOf(i - 1)) / 2);
        const int right = i == kEntries - 1 ? xOf(i) + 1 : xOf(i + 1) - (xOf(i + 1) - xOf(i)) / 2;
        painter.fillRect(left, 0, right - left, kBarHeight,
                         QColor(shown[std::size_t(3 * i)], shown[std::size_t(3 * i + 1)], shown[std::size_t(3 * i + 2)]));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(stops_.size()); ++i) {
        const int x = xOf(stops_[std::size_t(i)].Position);
        QPainterPath handle;
        // The triangle's tip touches the bar's bottom, and its base is kHandleHeight wide.
        handle.moveTo(x, kBarHeight + 1);
        handle.lineTo(x - kHandleHeight / 2, kBarHeight + kHandleHeight);
        handle.lineTo(x + kHandleHeight / 2, kBarHeight + kHandleHeight);
        handle.closeSubpath();
        painter.setPen(QPen(i == selected_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText),
                            i == selected_ ? 2.5 : 1));
        painter.setBrush(ColourOf(stops_[std::size_t(i)]));
        painter.drawPath(handle);
    }
}

int GradientBar::stopNear(int x) const
{
    int nearest = -1;
    // Starting one past kGrabDistance admits only stops within that many pixels. The strict
    // comparison keeps the first stop on a tie.
    int distance = kGrabDistance + 1;
    for (int i = 0; i < int(stops_.size()); ++i) {
        const int d = std::abs(xOf(stops_[std::size_t(i)].Position) - x);
        if (d < distance) {
            nearest = i;
            distance = d;
        }
    }
    return nearest;
}

void GradientBar::select(int index)
{
    selected_ = index;
    update();
    emit selectionChanged();
}

void GradientBar::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    const int near = stopNear(x);
    if (event->button() == Qt::RightButton) {
        // removeStop refuses the end stops, so a right-click on them does nothing.
        if (near >= 0)
            removeStop(near);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (near >= 0)
        select(near);
    else
        addStop(positionAt(x));
    // Set after an add too, since addStop selects the new stop, so a click can place a stop and
    // drag it in one motion.
    dragging_ = true;
}

void GradientBar::mouseMoveEvent(QMouseEvent* event)
{
    // moveStop refuses the end stops, so dragging them does nothing.
    if (dragging_)
        moveStop(selected_, positionAt(event->position().toPoint().x()));
}

void GradientBar::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
}

void GradientBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int near = stopNear(event->position().toPoint().x());
    if (near >= 0)
        askForColour(near);
}

void GradientBar::keyPressEvent(QKeyEvent* event)
{
    const int last = int(stops_.size()) - 1;
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Insert:
    case Qt::Key_Plus: {
        // Halfway to the next stop, or to the one before from the last.
        const int from = std::min(selected_, last - 1);
        // Stops at 0 and 255 give 127. Between adjacent neighbours, the midpoint equals an
        // existing position and addStop refuses it.
        addStop((stops_[std::size_t(from)].Position + stops_[std::size_t(from + 1)].Position) / 2);
        break;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        removeStop(selected_);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // moveStop clamps the step between the neighbours, so Shift+Left near a neighbour stops
        // just beside it.
        moveStop(selected_, stops_[std::size_t(selected_)].Position + (event->key() == Qt::Key_Left ? -step : step));
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Clamped, so Up on the first stop or Down on the last keeps the selection where it is.
        select(std::clamp(selected_ + (event->key() == Qt::Key_Up ? -1 : 1), 0, last));
        break;
    case Qt::Key_Space:
        askForColour(selected_);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void GradientBar::askForColour(int index)
{
    // The modal dialog may take the release, so dragging is ended here so that a later move does
    // not drag the stop.
    dragging_ = false;
    // Qt's dialog returns an invalid colour when it is cancelled, and recolourStop refuses such a
    // colour.
    recolourStop(index, QColorDialog::getColor(ColourOf(stops_[std::size_t(index)]), this, "Farbe des Punkts"));
}
