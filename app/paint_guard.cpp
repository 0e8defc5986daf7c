/*
 * Filters every paint event in the application from construction on, letting through those of the
 * coping widget and of anything that is not a widget.
 */
#include "paint_guard.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPaintDevice>
#include <QWidget>

PaintGuard::PaintGuard(const QWidget* coping, QObject* parent) : QObject(parent), coping_(coping)
{
    qApp->installEventFilter(this);
}

bool PaintGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || watched == coping_ || !watched->isWidgetType())
        return false;
    QBackingStore* store = static_cast<QWidget*>(watched)->window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    // Returning true swallows the event; a missing backing store, paint device or paint engine
    // each count as no engine.
    return !device || !device->paintEngine();
}
