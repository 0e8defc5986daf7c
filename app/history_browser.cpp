/*
 * Moves back and forth through a PictureHistory, first storing the picture on screen so that a
 * later return finds it as it was left. Each step asks ScreenFit to make room for the reached
 * picture's size. If it refuses, the history is stepped the other way and PictureFiles shows the
 * user why. Only a successful step or an add reports through stepsChanged which directions remain,
 * and pictureReached hands the reached recipe on.
 */
#include "history_browser.h"

#include "picture_files.h"
#include "screen_fit.h"

#include <QSize>
#include <QWidget>

HistoryBrowser::HistoryBrowser(QWidget* window, ScreenFit& screenFit, PictureFiles& files)
    : QObject(window), screenFit_(screenFit), files_(files)
{
}

void HistoryBrowser::add(const fluxel::PictureRecipe& picture)
{
    history_.add(picture);
    reportSteps();
}

void HistoryBrowser::update(const fluxel::PictureRecipe& picture)
{
    history_.update(picture);
}

void HistoryBrowser::goBack(const fluxel::PictureRecipe& shown)
{
    if (!history_.canGoBack())
        return;
    // Stored before moving, since after back() the current entry is no longer the picture on
    // screen.
    history_.update(shown);
    go(*history_.back(), -1);
}

void HistoryBrowser::goForward(const fluxel::PictureRecipe& shown)
{
    if (!history_.canGoForward())
        return;
    history_.update(shown);
    go(*history_.forward(), 1);
}

void HistoryBrowser::go(const fluxel::PictureRecipe& picture, int step)
{
    // The step tells which way to undo the move when the screen cannot hold the picture.
    if (!screenFit_.makeRoomForPicture(QSize(picture.Width, picture.Height))) {
        if (step < 0)
            history_.forward(); // the picture shown stays the current one
        else
            history_.back();
        files_.showFailure(QString("Das Bild mit %1 × %2 Pixeln ist zu groß für diesen Bildschirm.")
                               .arg(picture.Width)
                               .arg(picture.Height));
        return;
    }
    // Reached only when the move stands, so the menu's steps match the history.
    reportSteps();
    emit pictureReached(picture);
}

void HistoryBrowser::reportSteps()
{
    emit stepsChanged(history_.canGoBack(), history_.canGoForward());
}
