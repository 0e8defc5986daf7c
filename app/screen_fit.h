#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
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

    // The window's size for a picture of this size in device pixels, with
    // every control whole: the screen's size for a picture of the whole
    // screen, shown in full screen.
    QSize windowSizeFor(QSize pictureSize) const;
    bool fitsOnScreen(QSize windowSize) const;
    // Resizes the window, or switches to or from full screen for the
    // screen's size.
    void takeSize(QSize windowSize);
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
    void placeOnScreen();
    void fitFrameOnScreen();

    QWidget* window_;
    bool shown_ = false;
    QElapsedTimer framing_;      // since the window was first on screen, or since it got its frame
    bool awaitingFrame_ = false; // on screen without a frame yet
    QSize fittedSize_;           // the size asked for to fit the frame on screen, until the window has it
    QElapsedTimer sinceFullScreenSwitch_;
    bool takesScreen_ = false;   // in full screen without a window manager
    QRect geometryBeforeScreen_; // where the window was before it took the screen
};
