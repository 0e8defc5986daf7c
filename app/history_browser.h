#pragma once

#include "picture_history.h"

#include <QObject>

class PictureFiles;
class ScreenFit;
class QWidget;

// The way back and forth through the pictures of this run. A picture of
// another size asks the window for that size, in full screen when it is the
// screen's. A picture too large for the screen is not gone to, and the user
// reads why.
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

signals:
    void pictureReached(const fluxel::PictureRecipe& picture);
    void stepsChanged(bool canGoBack, bool canGoForward);

private:
    void go(const fluxel::PictureRecipe& picture, int step);
    void reportSteps();

    ScreenFit& screenFit_;
    PictureFiles& files_;
    PictureHistory history_;
};
