#pragma once

#include "picture_history.h"

#include <QObject>
#include <QSize>
#include <QTimer>

#include <optional>

class PictureFiles;
class ScreenFit;
class QWidget;

// The way back and forth through the pictures of this run. A picture of
// another size is reached once the window has taken that size, in full
// screen when it is the screen's; a window manager may ignore the resize,
// and after a second the window makes a new picture at the size it has. A
// picture too large for the screen is not gone to, and the user reads why.
class HistoryBrowser : public QObject {
    Q_OBJECT

public:
    HistoryBrowser(QWidget* window, ScreenFit& screenFit, PictureFiles& files);

    // A new picture after the current one, and the current one as it is now
    // (a rotation stopped on it, another palette), so that a step back to
    // it shows it as it was left.
    void add(const fluxel::PictureRecipe& picture);
    void update(const fluxel::PictureRecipe& picture);
    // A step from the picture shown, which is kept as it was left.
    void goBack(const fluxel::PictureRecipe& shown);
    void goForward(const fluxel::PictureRecipe& shown);
    // To be called when the window has a new size: true when a picture is
    // waiting for a size, which makes no picture of its own then.
    bool windowResized(QSize windowSize);

signals:
    void pictureReached(const fluxel::PictureRecipe& picture);
    void sizeNotTaken();
    void stepsChanged(bool canGoBack, bool canGoForward);

private:
    void go(const fluxel::PictureRecipe& picture, int step);
    void reportSteps();

    QWidget* window_;
    ScreenFit& screenFit_;
    PictureFiles& files_;
    PictureHistory history_;
    // A picture waiting for the window to take its size.
    std::optional<fluxel::PictureRecipe> awaitingSize_;
    QTimer waitForSize_;
};
