#include "history_browser.h"

#include "picture_files.h"
#include "screen_fit.h"

#include <QWidget>

namespace {

// How long a picture of the run waits for the window to take its size.
constexpr int kSizeWaitMilliseconds = 1000;

QSize PictureSize(const fluxel::PictureRecipe& picture)
{
    return QSize(picture.Width, picture.Height);
}

} // namespace

HistoryBrowser::HistoryBrowser(QWidget* window, ScreenFit& screenFit, PictureFiles& files)
    : QObject(window), window_(window), screenFit_(screenFit), files_(files)
{
    waitForSize_.setSingleShot(true);
    waitForSize_.setInterval(kSizeWaitMilliseconds);
    connect(&waitForSize_, &QTimer::timeout, this, [this] {
        if (std::exchange(awaitingSize_, std::nullopt))
            emit sizeNotTaken();
    });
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
    const QSize windowSize = screenFit_.windowSizeFor(PictureSize(picture));
    if (window_->size() == windowSize) {
        reportSteps();
        emit pictureReached(picture);
        return;
    }
    if (!screenFit_.fitsOnScreen(windowSize)) {
        if (step < 0)
            history_.forward(); // the picture shown stays the current one
        else
            history_.back();
        files_.showFailure(QString("Das Bild mit %1 × %2 Pixeln ist zu groß für diesen Bildschirm.")
                               .arg(picture.Width)
                               .arg(picture.Height));
        return;
    }
    reportSteps();
    awaitingSize_ = picture;
    waitForSize_.start();
    screenFit_.takeSize(windowSize);
}

// A size on the way to the one awaited (from full screen, the window's own
// size first) makes no picture of its own.
bool HistoryBrowser::windowResized(QSize windowSize)
{
    if (!awaitingSize_)
        return false;
    if (windowSize == screenFit_.windowSizeFor(PictureSize(*awaitingSize_)))
        emit pictureReached(*std::exchange(awaitingSize_, std::nullopt));
    return true;
}

void HistoryBrowser::reportSteps()
{
    emit stepsChanged(history_.canGoBack(), history_.canGoForward());
}
