#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSize>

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
    // For a second after a request, the window's resizes are its answer (a
    // window manager may report sizes asked for earlier before the one
    // wanted, or give the old one back with its next configure): they make
    // no picture of their own.
    bool isTakingSizeForPicture() const;
    // The window's size for a picture of this size in device pixels, with
    // every control whole: the screen's size for a picture of the whole
    // screen, shown in full screen.
    QSize windowSizeFor(QSize pictureSize) const;
    // True once the window has the size it was shrunk to for its frame to
    // fit, and only once.
    bool reachedFittedSize(QSize windowSize);

    void toggleFullScreen();
    void leaveFullScreen();
    // For a second after a switch to or from full screen, the time its
    // resizes may take to come.
    bool isSwitchingFullScreen() const;

signals:
    // The window is on screen for the first time, its frame fitted where the
    // window manager has framed it already.
    void firstShownOnScreen();
    // Before a switch to or from full screen, for the window to arrange its
    // parts.
    void fullScreenSwitching(bool entering);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool fitsOnScreen(QSize windowSize) const;
    void takeSize(QSize windowSize);
    void placeOnScreen();
    void fitFrameOnScreen();

    QWidget* window_;
    bool shown_ = false;
    QElapsedTimer framing_;      // since the window was first on screen, or since it got its frame
    bool awaitingFrame_ = false; // on screen without a frame yet
    QSize fittedSize_;           // the size asked for to fit the frame on screen, until the window has it
    QElapsedTimer sinceFullScreenSwitch_;
    QElapsedTimer sinceSizeForPicture_;
};
