#include "main_window.h"

#include "animation_saver.h"
#include "control_strip.h"
#include "helper_thread.h"
#include "image_files.h"
#include "number_text.h"
#include "picture_defaults.h"
#include "picture_files.h"
#include "picture_view.h"
#include "render.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <new>

namespace {

constexpr int kTickMilliseconds = 20;
const QSize kDesignClientSize(fluxel::kDesignPictureWidth, fluxel::kDesignPictureHeight + kControlStripHeight);

} // namespace

// busy_ is set and the strip shows a render running for one run of the
// render command; leaving the scope undoes that on every way out, a
// failure too.
class MainWindow::BusyScope {
public:
    explicit BusyScope(MainWindow& window) : window_(window)
    {
        window_.busy_ = true;
        window_.controlStrip->setRendering(true);
    }
    ~BusyScope()
    {
        window_.controlStrip->setRendering(false);
        window_.busy_ = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MainWindow& window_;
};

// A failure ends the handler it happens in; the user reads why, and the
// program goes on.
template <typename Handler>
void MainWindow::runHandler(Handler handler)
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        files->showFailure("Für ein Bild dieser Größe reicht der Arbeitsspeicher nicht.");
    } catch (const fluxel::FileWriteError& failure) {
        files->showFailure(PictureFiles::writeFailureText(failure));
    } catch (const std::exception&) {
        files->showFailure("Ein unerwarteter Fehler ist aufgetreten.");
    }
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    // Debian ships no Verdana; DejaVu Sans is its look-alike.
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    setWindowTitle("Fluxel");
    QFont font("Verdana");
    font.setPixelSize(13);
    setFont(font);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    pictureView = new PictureView(this);
    controlStrip = new ControlStrip(this);
    files = new PictureFiles(this, picture_);
    rotationTimer = new QTimer(this);
    rotationTimer->setObjectName("rotationTimer");
    createActions();
    setAcceptDrops(true);

    connect(controlStrip, &ControlStrip::renderRequested, this, [this] { runHandler([this] { render(); }); });
    connect(controlStrip, &ControlStrip::rotationToggled, this, [this] { runHandler([this] { toggleRotation(); }); });
    connect(controlStrip, &ControlStrip::paletteChosen, this, [this] { runHandler([this] { choosePalette(); }); });
    connect(rotationTimer, &QTimer::timeout, this, [this] { runHandler([this] { advanceRotation(); }); });
    connect(files, &PictureFiles::pictureOpened, this,
            [this](const fluxel::PictureRecipe& record) { runHandler([&] { showRecordedPicture(record); }); });

    // The helper thread is started once, here: a one-off picture does not
    // start it, but every picture the window generates shares it.
    fluxel::HelperThread::Shared();
    readDecimalSeparator();
    placeOnScreen();
}

void MainWindow::createActions()
{
    saveAction = new QAction("Bild speichern …", this);
    saveAction->setShortcut(QKeySequence::Save);
    copyAction = new QAction("Bild kopieren", this);
    copyAction->setShortcut(QKeySequence::Copy);
    openAction = new QAction("Bild öffnen …", this);
    openAction->setShortcut(QKeySequence::Open);
    saveAnimationAction = new QAction("Animation speichern …", this);
    saveAnimationAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    pictureView->addAction(saveAction);
    pictureView->addAction(copyAction);
    pictureView->addAction(saveAnimationAction);
    pictureView->addAction(openAction);
    pictureView->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(saveAction, &QAction::triggered, this, [this] { runHandler([this] { files->askAndSavePicture(); }); });
    connect(copyAction, &QAction::triggered, this, [this] { runHandler([this] { copyPicture(); }); });
    connect(openAction, &QAction::triggered, this, [this] { runHandler([this] { files->askAndOpenPicture(); }); });
    connect(saveAnimationAction, &QAction::triggered, this,
            [this] { runHandler([this] { files->askAndSaveAnimation(); }); });
}

// The control strip is docked to the bottom and the picture area takes the
// rest; when there is no rest, the picture area keeps the height it had.
void MainWindow::arrangeParts()
{
    controlStrip->setGeometry(0, height() - kControlStripHeight, width(), kControlStripHeight);
    const int pictureHeight = height() >= kControlStripHeight ? height() - kControlStripHeight : pictureView->height();
    pictureView->setGeometry(0, 0, width(), pictureHeight);
}

// Centred on the screen at the design size; on a screen too small for it,
// at the top-left of the screen's free area and no larger than that, so
// that every control stays in reach.
void MainWindow::placeOnScreen()
{
    const QRect available = screen()->availableGeometry();
    if (kDesignClientSize.width() <= available.width() && kDesignClientSize.height() <= available.height()) {
        resize(kDesignClientSize);
        move(available.center() - rect().center());
        return;
    }
    resize(kDesignClientSize.boundedTo(available.size()));
    move(available.topLeft());
}

MainWindow::AreaFit MainWindow::fitPictureArea(QSize pictureSize)
{
    if (pictureAreaInPixels() == pictureSize)
        return AreaFit::Fits;
    const QSize windowSize = pictureSize + QSize(0, kControlStripHeight);
    const QSize screenSize = screen()->availableGeometry().size();
    if (windowSize.width() > screenSize.width() || windowSize.height() > screenSize.height())
        return AreaFit::TooLarge;
    resize(windowSize);
    return AreaFit::Resizing;
}

QSize MainWindow::pictureAreaInPixels() const
{
    return pictureView->size();
}

// Qt sends no activation to a window that no window manager activates, so
// the first showing stands for it. The resize Qt sent before the showing
// came before the activation steps, so the first picture is rendered here,
// or, on a screen of too few colours, once the warning has been read.
void MainWindow::showEvent(QShowEvent*)
{
    if (activated_)
        return;
    activated_ = true;
    runHandler([this] { activate(); });
    if (screen()->depth() >= 24)
        showFirstPicture();
    else
        windowHandle()->installEventFilter(this); // the warning waits until the window is on screen
}

void MainWindow::resizeEvent(QResizeEvent*)
{
    arrangeParts();
    if (activated_)
        runHandler([this] { handleResize(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!files->mayClose()) {
        event->ignore();
        return;
    }
    runHandler([this] { handleClose(); });
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        readDecimalSeparator();
    QWidget::changeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        // Queued, so that the window paints its white picture area first.
        QTimer::singleShot(0, this, [this] { warnAboutColourDepthThenRender(); });
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::activate()
{
    fluxel::SeedFromClock(picture_.random());
    controlStrip->selectPalette(QString::fromLatin1(fluxel::kDefaultPalette.data(), qsizetype(fluxel::kDefaultPalette.size())));
    loadPalette();
}

// A warning only, centred on the screen: the program goes on either way.
void MainWindow::warnAboutColourDepthThenRender()
{
    QMessageBox warning(QMessageBox::NoIcon, QApplication::applicationName(), "Farbtiefe zu gering", QMessageBox::Ok);
    warning.setDefaultButton(QMessageBox::Ok);
    warning.setEscapeButton(QMessageBox::Ok);
    // Qt would centre it before it has its final size, on a guessed frame.
    warning.show();
    warning.move(warning.screen()->availableGeometry().center() - warning.rect().center());
    warning.exec();
    showFirstPicture();
}

// A picture given on the command line follows the first random one.
void MainWindow::showFirstPicture()
{
    runHandler([this] { handleResize(); });
    if (!startPicture_.isEmpty())
        openPicture(startPicture_);
}

void MainWindow::handleResize()
{
    if (picture_.isRotating())
        endRotation(); // without the bake: the map is replaced next
    if (files->pictureAreaResized(pictureAreaInPixels()))
        return;
    releasePicture(); // the render command creates the map at the new size
    render();
}

void MainWindow::handleClose()
{
    if (picture_.isRotating())
        stopRotation();
    else
        releasePicture();
}

void MainWindow::choosePalette()
{
    if (picture_.isRotating())
        return;
    loadPalette();
    if (picture_.hasPicture())
        picture_.showStill();
    present();
}

void MainWindow::render()
{
    if (busy_)
        return;
    if (picture_.isRotating()) {
        stopRotation(); // and no new picture: the next press renders one
        return;
    }
    const BusyScope busy(*this);
    const QSize area = pictureAreaInPixels();
    if (area.isEmpty())
        return; // nothing to draw on; the last caption stays
    const std::int32_t factor = controlStrip->readFactor();
    pictureView->showNothing(); // the old map goes before the new one is made
    presentNew(picture_.generate(area.width(), area.height(), factor));
}

// The typed text may name no palette: the one loaded stays.
void MainWindow::loadPalette()
{
    const QString name = controlStrip->selectedPalette();
    if (!name.isEmpty())
        picture_.loadPalette(name.toStdString());
}

void MainWindow::releasePicture()
{
    pictureView->showNothing();
    picture_.release();
}

// The picture made again as fluxel-render makes it, its palette and factor
// in their controls.
void MainWindow::showRecordedPicture(const fluxel::PictureRecipe& record)
{
    if (picture_.isRotating())
        endRotation(); // the picture is replaced, as by a resize
    controlStrip->selectPalette(QString::fromStdString(record.PaletteName));
    controlStrip->showFactor(record.Factor);
    pictureView->showNothing();
    presentNew(picture_.restore(record));
}

// Paints at once rather than when the event loop gets to it: the caption's
// second time includes colouring and drawing the picture, which happen in
// the paint.
void MainWindow::present()
{
    if (picture_.hasPicture())
        pictureView->showPicture(picture_.shownMap(),
                                 fluxel::ImageColourer(picture_.palette(), fluxel::ShownIndexTable(picture_.shownRecipe())));
    else
        pictureView->showNothing();
    pictureView->repaint();
}

// A new picture on screen, and in the caption the times it took.
void MainWindow::presentNew(const PictureState::Timing& timing)
{
    present();
    const std::int64_t totalNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(PictureState::Clock::now() - timing.Started).count();
    const std::string separator = decimalSeparator_.toStdString();
    const auto milliseconds = [&](std::int64_t nanoseconds) {
        return QString::fromStdString(fluxel::FormatGeneral4(double(nanoseconds) / 1e6, separator));
    };
    const fluxel::HeightMap& map = picture_.map();
    setWindowTitle(QString("Fluxel %1 ms / %2 ms / %3 Pixel")
                       .arg(milliseconds(timing.GenerationNanoseconds), milliseconds(totalNanoseconds))
                       .arg(std::int64_t(map.Width) * map.Height));
}

// The window's locale is the system's unless one is set on it; Qt reports
// any change of it with a LocaleChange event.
void MainWindow::readDecimalSeparator()
{
    decimalSeparator_ = locale().decimalPoint().left(1);
}

void MainWindow::toggleRotation()
{
    if (picture_.isRotating())
        stopRotation();
    else
        startRotation();
}

void MainWindow::startRotation()
{
    picture_.startRotation();
    controlStrip->setRotating(true);
    rotationTimer->start(kTickMilliseconds);
}

// The screen keeps showing the colours of the last tick.
void MainWindow::stopRotation()
{
    endRotation();
    picture_.stopAndBake();
}

void MainWindow::endRotation()
{
    picture_.endRotation();
    controlStrip->setRotating(false);
    rotationTimer->stop();
}

// Recolours the whole picture as it paints. Qt runs a timer's ticks one at
// a time and never queues a late one twice.
void MainWindow::advanceRotation()
{
    picture_.advance();
    present();
}

void MainWindow::savePicture(const QString& path)
{
    runHandler([&] { files->writePicture(path); });
}

void MainWindow::copyPicture()
{
    const QImage picture = pictureView->picture();
    if (!picture.isNull())
        QApplication::clipboard()->setImage(picture);
}

AnimationSaver* MainWindow::saveAnimation(const QString& path)
{
    return files->saveAnimation(path);
}

void MainWindow::openPicture(const QString& path)
{
    files->openPicture(path);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    openPicture(event->mimeData()->urls().front().toLocalFile());
    event->acceptProposedAction();
}
