#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>

class QScreen;
class QWidget;

// The window's size and place on its screen. The window starts centred at
// the design size, or on a screen too small for that at the top-left of its
// free area. A window manager's frame counts once the window is on screen:
// then the whole window, frame included, is fitted into the screen's free
// area. The fit also says which window size a picture needs and whether the
// screen has room for it, takes that size, and switches to and from full
// screen.
class ScreenFit : public QObject {
    Q_OBJECT

public:
    explicit ScreenFit(QWidget* window);

    // Asks for the window size a picture of this size in device pixels
    // needs, to show it now: false, asking nothing, where the screen has no
    // room for it. Where the window manager gives another size, or ignores
    // the request, the picture stays, shown at its size.
    bool makeRoomForPicture(QSize pictureSize);
    // True when a resize to this size is to keep the picture shown: for a
    // second after a request (a window manager may report sizes asked for
    // earlier before the one wanted), and whenever the window manager gives
    // back the size the window gave up for the picture (sway's configures
    // do, at each change of focus), which is then asked for once more. Any
    // other size, and a switch to or from full screen, ends the request.
    bool keepsPictureAt(QSize windowSize);
    // The window's size for a picture of this size in device pixels, with
    // every control whole: the screen's size for a picture of the whole
    // screen, shown in full screen.
    QSize windowSizeFor(QSize pictureSize) const;
    // True once the window has the size it was shrunk to for its frame to
    // fit, and only once.
    bool reachedFittedSize(QSize windowSize);

    void toggleFullScreen();
    void leaveFullScreen();
    // In full screen, as the window manager has put the window there or,
    // where none runs, as the window has taken the screen itself.
    bool isFullScreen() const;
    // For a second after a switch to or from full screen, the time its
    // resizes may take to come.
    bool isSwitchingFullScreen() const;

    // True where the window learns its size only once it is on screen: a
    // Wayland compositor (a tiling one gives the tile's) sends it with the
    // configure that activates the window.
    bool sizeComesOnScreen() const { return sizeComesOnScreen_; }

signals:
    // The window is on screen for the first time, its frame fitted where the
    // window manager has framed it already; where its size comes on screen,
    // once it has that size.
    void firstShownOnScreen();
    // The window's device pixel ratio changed without a resize (a Wayland
    // output's scale set anew, another screen): a map cell is no longer a
    // device pixel.
    void pixelRatioChanged();
    // Before a switch to or from full screen, for the window to arrange its
    // parts.
    void fullScreenSwitching(bool entering);
    // A switch to or from full screen left the window's size as it was (a
    // tile of the screen's size): its picture area changed all the same.
    void fullScreenSwitchKeptSize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool fitsOnScreen(QSize windowSize) const;
    void takeSize(QSize windowSize);
    void placeOnScreen();
    void fitFrameOnScreen();
    void watchScreen(QScreen* screen);
    void checkPixelRatio();
    void reachFirstSize();
    void switchFullScreen();

    QWidget* window_;
    bool shown_ = false;
    QElapsedTimer framing_;      // since the window was first on screen, or since it got its frame
    bool awaitingFrame_ = false; // on screen without a frame yet
    QSize fittedSize_;           // the size asked for to fit the frame on screen, until the window has it
    QElapsedTimer sinceFullScreenSwitch_;
    bool askingSizeForPicture_ = false;
    QSize sizeForPicture_, sizeBeforePicture_; // asked for, and given up for it
    QElapsedTimer sinceSizeForPicture_, sinceAskedAgain_;
    const bool sizeComesOnScreen_;
    QTimer firstSizeWait_; // for a compositor that activates no window
    QTimer switchWithoutResize_;
    qreal pixelRatio_ = 0;
    QMetaObject::Connection screenWatch_[3];
    bool takesScreen_ = false;   // in full screen without a window manager
    QRect geometryBeforeScreen_; // where the window was before it took the screen
};
