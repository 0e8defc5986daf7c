/*
 * Hides the pointer over a widget once it rests. The constructor turns on mouse tracking and
 * filters the widget's events; a single-shot timer blanks the cursor, and each move restores it
 * and restarts the timer.
 */
#include "pointer_hider.h"

#include <QEvent>
#include <QWidget>

PointerHider::PointerHider(QWidget* area, int restMilliseconds) : QObject(area), area_(area)
{
    rest_.setSingleShot(true);
    rest_.setInterval(restMilliseconds);
    connect(&rest_, &QTimer::timeout, this, [this] { area_->setCursor(Qt::BlankCursor); });
    area_->setMouseTracking(true); // moves without a button pressed arrive too
    area_->installEventFilter(this);
}

void PointerHider::setActive(bool active)
{
    active_ = active;
    area_->unsetCursor();
    if (active_)
        rest_.start();
    else
        rest_.stop();
}

bool PointerHider::eventFilter(QObject*, QEvent* event)
{
    if (active_ && event->type() == QEvent::MouseMove) {
        area_->unsetCursor();
        rest_.start();
    }
    // The move still reaches the area itself.
    return false;
}
