#pragma once

#include <QWidget>
#include <QWindow>

// The device pixel ratio a widget's window paints at, that of its backing
// store. Qt 6.4 on Wayland keeps a window's ratio when the scale of its
// output changes (until the window enters another output), while
// QWidget::devicePixelRatioF() follows the screen at once: a map made at the
// screen's ratio would then be scaled as it is drawn.
inline qreal PaintedPixelRatio(const QWidget& widget)
{
    const QWindow* handle = widget.window()->windowHandle();
    return handle ? handle->devicePixelRatio() : widget.devicePixelRatioF();
}
