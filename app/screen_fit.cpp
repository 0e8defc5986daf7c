#include "screen_fit.h"

#include "control_strip.h"
#include "picture_defaults.h"
#include "window_manager.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

const QSize kDesignClientSize(fluxel::kDesignPictureWidth, fluxel::kDesignPictureHeight + kControlStripHeight);
// A window manager frames and places the window around its first showing,
// or seconds later on a loaded machine or when it starts after the
// program: the moves of this long from either are its own.
constexpr int kFramingMilliseconds = 2000;
// How long after a switch to or from full screen its resizes may come.
constexpr int kFullScreenSwitchMilliseconds = 1000;

} // namespace

ScreenFit::ScreenFit(QWidget* window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
    placeOnScreen();
}

// The picture area takes the picture's size where the controls leave room
// for it; where they need more width, the picture is shown at the area's
// top-left, white beside it.
QSize ScreenFit::windowSizeFor(QSize pictureSize) const
{
    const qreal ratio = window_->devicePixelRatioF();
    const QScreen* screen = window_->screen();
    if (pictureSize == screen->size() * ratio)
        return screen->size();
    const QSize area(int(std::ceil(pictureSize.width() / ratio)), int(std::ceil(pictureSize.height() / ratio)));
    return QSize(std::max(area.width(), window_->minimumWidth()), area.height() + kControlStripHeight);
}

bool ScreenFit::fitsOnScreen(QSize windowSize) const
{
    if (windowSize == window_->screen()->size())
        return true; // in full screen
    const QWindow* handle = window_->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    const QSize room = window_->screen()->availableGeometry().size().shrunkBy(frame);
    return windowSize.width() <= room.width() && windowSize.height() <= room.height();
}

// The screen's size is taken in full screen, any other as a window.
void ScreenFit::takeSize(QSize windowSize)
{
    const bool fullScreen = windowSize == window_->screen()->size();
    if (fullScreen != isFullScreen())
        toggleFullScreen();
    if (!fullScreen)
        window_->resize(windowSize);
}

bool ScreenFit::reachedFittedSize(QSize windowSize)
{
    if (fittedSize_.isEmpty() || windowSize != fittedSize_)
        return false;
    fittedSize_ = QSize();
    return true;
}

void ScreenFit::toggleFullScreen()
{
    sinceFullScreenSwitch_.start();
    // The moves that follow are the switch's, not a framing.
    framing_.invalidate();
    awaitingFrame_ = false;
    const bool entering = !isFullScreen();
    emit fullScreenSwitching(entering);
    if (takesScreen_) {
        takesScreen_ = false;
        window_->setGeometry(geometryBeforeScreen_);
    } else if (!entering) {
        window_->showNormal();
    } else if (WindowManagerRuns(*window_)) {
        window_->showFullScreen();
    } else {
        // Without a window manager (a kiosk session) no one acts on the
        // full-screen state: the window takes the screen itself, frameless
        // as every window is there, and gives it back itself.
        takesScreen_ = true;
        geometryBeforeScreen_ = window_->geometry();
        window_->setGeometry(window_->screen()->geometry());
        window_->raise();
    }
}

void ScreenFit::leaveFullScreen()
{
    if (isFullScreen())
        toggleFullScreen();
}

bool ScreenFit::isFullScreen() const
{
    return window_->isFullScreen() || takesScreen_;
}

bool ScreenFit::isSwitchingFullScreen() const
{
    return sinceFullScreenSwitch_.isValid() && !sinceFullScreenSwitch_.hasExpired(kFullScreenSwitchMilliseconds);
}

// The window's first showing and its moves come to the window; its first
// exposure, once it is on screen, to its native window.
bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    QWindow* handle = window_->windowHandle();
    if (watched == window_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        handle->installEventFilter(this);
    }
    if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
        handle->removeEventFilter(this);
        framing_.start();
        awaitingFrame_ = handle->frameMargins().isNull();
        fitFrameOnScreen();
        emit firstShownOnScreen();
    }
    if (watched == window_ && event->type() == QEvent::Move) {
        if (awaitingFrame_ && !handle->frameMargins().isNull()) {
            awaitingFrame_ = false;
            framing_.start();
        }
        if (framing_.isValid() && framing_.elapsed() < kFramingMilliseconds)
            fitFrameOnScreen();
    }
    return false;
}

// Centred on the screen at the design size; on a screen too small for it,
// at the top-left of the screen's free area and no larger than that, so
// that every control stays in reach.
void ScreenFit::placeOnScreen()
{
    const QRect available = window_->screen()->availableGeometry();
    if (kDesignClientSize.width() <= available.width() && kDesignClientSize.height() <= available.height()) {
        window_->resize(kDesignClientSize);
        window_->move(available.center() - window_->rect().center());
        return;
    }
    window_->resize(kDesignClientSize.boundedTo(available.size()));
    window_->move(available.topLeft());
}

// The whole window, frame included, is moved and if need be shrunk into the
// screen's free area. Later moves are the user's and left alone.
void ScreenFit::fitFrameOnScreen()
{
    if (isFullScreen())
        return; // no frame, and the window's own size comes back after it
    const QRect available = window_->screen()->availableGeometry();
    const QMargins frame = window_->windowHandle()->frameMargins();
    if (available.contains(window_->geometry().marginsAdded(frame)))
        return;
    const QSize size = window_->size();
    const QSize fitted = size.boundedTo(available.size().shrunkBy(frame)).expandedTo(window_->minimumSize());
    if (fitted != size)
        fittedSize_ = fitted;
    window_->resize(fitted);
    const QSize outer = fitted.grownBy(frame);
    const int x = window_->x(), y = window_->y();
    window_->move(std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - outer.width())),
                  std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
}
