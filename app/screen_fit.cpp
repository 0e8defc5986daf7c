#include "screen_fit.h"

#include "control_strip.h"
#include "picture_defaults.h"
#include "pixel_ratio.h"
#include "window_manager.h"

#include <QEvent>
#include <QGuiApplication>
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
// How long a window on screen waits for a Wayland compositor to give it its
// size (sway gives it with the configure right after the first frame), and
// for the resize a switch to or from full screen brings.
constexpr int kFirstSizeMilliseconds = 500;
// How long after a switch to or from full screen, or a resize for a
// picture, the window manager's resizes may come.
constexpr int kSizeTakingMilliseconds = 1000;

} // namespace

ScreenFit::ScreenFit(QWidget* window)
    : QObject(window), window_(window), sizeComesOnScreen_(QGuiApplication::platformName().startsWith("wayland"))
{
    window_->installEventFilter(this);
    firstSizeWait_.setSingleShot(true);
    firstSizeWait_.setInterval(kFirstSizeMilliseconds);
    connect(&firstSizeWait_, &QTimer::timeout, this, &ScreenFit::reachFirstSize);
    switchWithoutResize_.setSingleShot(true);
    switchWithoutResize_.setInterval(kFirstSizeMilliseconds);
    connect(&switchWithoutResize_, &QTimer::timeout, this, &ScreenFit::fullScreenSwitchKeptSize);
    placeOnScreen();
}

// The picture area takes the picture's size where the controls leave room
// for it; where they need more width, the picture is shown at the area's
// top-left, white beside it.
QSize ScreenFit::windowSizeFor(QSize pictureSize) const
{
    const qreal ratio = PaintedPixelRatio(*window_);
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

bool ScreenFit::makeRoomForPicture(QSize pictureSize)
{
    const QSize windowSize = windowSizeFor(pictureSize);
    if (window_->size() == windowSize)
        return true;
    if (!fitsOnScreen(windowSize))
        return false;
    askingSizeForPicture_ = true;
    sizeForPicture_ = windowSize;
    sizeBeforePicture_ = window_->size();
    sinceSizeForPicture_.start();
    sinceAskedAgain_.invalidate();
    takeSize(windowSize);
    return true;
}

// The screen's size is taken in full screen, any other as a window.
void ScreenFit::takeSize(QSize windowSize)
{
    const bool fullScreen = windowSize == window_->screen()->size();
    if (fullScreen != isFullScreen())
        switchFullScreen();
    if (!fullScreen)
        window_->resize(windowSize);
}

// The window manager's answer to asking again comes at once: a size given
// back then is its last word.
bool ScreenFit::keepsPictureAt(QSize windowSize)
{
    if (!askingSizeForPicture_)
        return false;
    const bool answering = !sinceSizeForPicture_.hasExpired(kSizeTakingMilliseconds);
    if (windowSize != sizeBeforePicture_) {
        askingSizeForPicture_ = answering;
        return answering;
    }
    if (!sinceAskedAgain_.isValid() || sinceAskedAgain_.hasExpired(kSizeTakingMilliseconds)) {
        sinceAskedAgain_.start();
        sinceSizeForPicture_.start(); // and its answer comes in the second
        QMetaObject::invokeMethod(this, [this] { takeSize(sizeForPicture_); }, Qt::QueuedConnection);
    }
    return true;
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
    askingSizeForPicture_ = false;
    switchFullScreen();
}

void ScreenFit::switchFullScreen()
{
    sinceFullScreenSwitch_.start();
    switchWithoutResize_.start(); // until the switch's resize comes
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
    return sinceFullScreenSwitch_.isValid() && !sinceFullScreenSwitch_.hasExpired(kSizeTakingMilliseconds);
}

// The window's first showing, its activation, resizes and moves come to the
// window; its first exposure, once it is on screen, to its native window.
bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    QWindow* handle = window_->windowHandle();
    if (watched == window_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        handle->installEventFilter(this);
        pixelRatio_ = PaintedPixelRatio(*window_);
        watchScreen(handle->screen());
        connect(handle, &QWindow::screenChanged, this, &ScreenFit::watchScreen);
    }
    if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
        handle->removeEventFilter(this);
        framing_.start();
        awaitingFrame_ = handle->frameMargins().isNull();
        fitFrameOnScreen();
        if (sizeComesOnScreen_ && !window_->isActiveWindow())
            firstSizeWait_.start();
        else
            emit firstShownOnScreen();
    }
    if (watched == window_ && event->type() == QEvent::WindowActivate && firstSizeWait_.isActive())
        reachFirstSize();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (watched == window_ && event->type() == QEvent::DevicePixelRatioChange)
        checkPixelRatio();
#endif
    if (watched == window_ && event->type() == QEvent::Resize) {
        pixelRatio_ = PaintedPixelRatio(*window_);
        switchWithoutResize_.stop();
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

void ScreenFit::reachFirstSize()
{
    firstSizeWait_.stop();
    emit firstShownOnScreen();
}

// The window's ratio follows the screen it is on; a screen tells of a new
// scale by its geometry and densities. The resize that may follow, for a
// window whose size follows the scale, comes later in the same round of
// events.
void ScreenFit::watchScreen(QScreen* screen)
{
    for (QMetaObject::Connection& watch : screenWatch_)
        disconnect(watch);
    const auto check = [this] { QMetaObject::invokeMethod(this, &ScreenFit::checkPixelRatio, Qt::QueuedConnection); };
    if (!screen)
        return;
    screenWatch_[0] = connect(screen, &QScreen::geometryChanged, this, check);
    screenWatch_[1] = connect(screen, &QScreen::logicalDotsPerInchChanged, this, check);
    screenWatch_[2] = connect(screen, &QScreen::physicalDotsPerInchChanged, this, check);
    check();
}

void ScreenFit::checkPixelRatio()
{
    const qreal ratio = PaintedPixelRatio(*window_);
    if (ratio == pixelRatio_)
        return;
    pixelRatio_ = ratio;
    emit pixelRatioChanged();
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
