#include "main_window.h"

#include "caption.h"
#include "control_strip.h"
#include "worker_pool.h"
#include "history_browser.h"
#include "paint_guard.h"
#include "image_files.h"
#include "palette_commands.h"
#include "picture_defaults.h"
#include "picture_files.h"
#include "picture_menu.h"
#include "picture_view.h"
#include "pointer_hider.h"
#include "render.h"
#include "rotation_controls.h"
#include "screen_fit.h"
#include "window_look.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>

#include <new>

namespace {

// In full screen, the pointer hides when it has not moved for this long.
constexpr int kPointerHidingMilliseconds = 2000;

const char* const kNoMemoryText = "Für ein Bild dieser Größe reicht der Arbeitsspeicher nicht.";

} // namespace

// A failure ends the handler it happens in; the user reads why, and the
// program goes on.
template <typename Handler>
void MainWindow::runHandler(Handler handler)
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        files->showFailure(kNoMemoryText);
    } catch (const fluxel::FileWriteError& failure) {
        files->showFailure(PictureFiles::writeFailureText(failure));
    } catch (const std::exception&) {
        files->showFailure("Ein unerwarteter Fehler ist aufgetreten.");
    }
}

// A slot that runs a handler as runHandler() does.
template <typename Object, typename... Args>
auto MainWindow::handled(Object* object, void (Object::*handler)(Args...))
{
    return [this, object, handler](Args... args) { runHandler([&] { (object->*handler)(args...); }); };
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    // Debian ships no Verdana; DejaVu Sans is its look-alike.
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    setWindowTitle("Fluxel");
    QFont font("Verdana");
    font.setPixelSize(13);
    setFont(font);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    // Narrower, a control would be cut: the picture area gives way instead.
    setMinimumWidth(ControlStrip::narrowestWidth());

    pictureView = new PictureView(this);
    controlStrip = new ControlStrip(this);
    rotationControls = new RotationControls(this);
    menu = new PictureMenu(pictureView, controlStrip, rotationControls->actions());
    screenFit = new ScreenFit(this);
    files = new PictureFiles(this, picture_, *screenFit);
    pointerHider = new PointerHider(pictureView, kPointerHidingMilliseconds);
    history = new HistoryBrowser(this, *screenFit, *files);
    paletteCommands = new PaletteCommands(this, picture_, *controlStrip);
    followTheme();

    connect(controlStrip, &ControlStrip::renderRequested, this, handled(this, &MainWindow::render));
    connect(controlStrip, &ControlStrip::rotationToggled, this, handled(this, &MainWindow::toggleRotation));
    connect(controlStrip, &ControlStrip::paletteChosen, this, handled(this, &MainWindow::choosePalette));
    connect(rotationControls, &RotationControls::ticked, this, handled(this, &MainWindow::advanceRotation));
    connect(rotationControls, &RotationControls::speedChanged, this,
            [this] { picture_.setRotationSpeed(rotationControls->speed()); });
    connect(rotationControls, &RotationControls::stepRequested, this, handled(this, &MainWindow::stepRotation));
    connectMenu();
    connect(files, &PictureFiles::pictureOpened, this, handled(this, &MainWindow::showRecordedPicture));
    connect(history, &HistoryBrowser::pictureReached, this, handled(this, &MainWindow::showHistoryPicture));
    connect(history, &HistoryBrowser::stepsChanged, menu, &PictureMenu::setHistory);
    connect(screenFit, &ScreenFit::fullScreenSwitching, this, &MainWindow::arrangeForFullScreen);
    connect(screenFit, &ScreenFit::fullScreenSwitchKeptSize, this, [this] {
        if (rendering_)
            runHandler([this] { handleResize(); });
    });
    new PaintGuard(pictureView, this);
    // Queued: a message box opened inside a paint would paint the window again.
    connect(pictureView, &PictureView::paintFailed, this, [this] { files->showFailure(kNoMemoryText); },
            Qt::QueuedConnection);
    // Queued, so that the window paints its white picture area first.
    connect(screenFit, &ScreenFit::firstShownOnScreen, this, &MainWindow::showFirstPictureOnScreen,
            Qt::QueuedConnection);
    // A new device pixel ratio makes a new picture, as a resize does.
    connect(screenFit, &ScreenFit::pixelRatioChanged, this, [this] {
        if (rendering_)
            runHandler([this] { handleResize(); });
    });

    // The worker pool is started once, here, so that no picture the window
    // makes waits for its threads to start.
    fluxel::WorkerPool::instance();
}

void MainWindow::connectMenu()
{
    connect(menu, &PictureMenu::savePictureRequested, this, handled(files, &PictureFiles::askAndSavePicture));
    connect(menu, &PictureMenu::copyPictureRequested, this, handled(this, &MainWindow::copyPicture));
    connect(menu, &PictureMenu::openPictureRequested, this, handled(files, &PictureFiles::askAndOpenPicture));
    connect(menu, &PictureMenu::saveAnimationRequested, this, handled(files, &PictureFiles::askAndSaveAnimation));
    connect(menu, &PictureMenu::loadPaletteRequested, this, handled(this, &MainWindow::askAndLoadPaletteFile));
    connect(menu, &PictureMenu::savePaletteRequested, this, handled(files, &PictureFiles::askAndSavePalette));
    connect(menu, &PictureMenu::randomPaletteRequested, this, handled(paletteCommands, &PaletteCommands::makeRandomPalette));
    connect(menu, &PictureMenu::editPaletteRequested, this, handled(paletteCommands, &PaletteCommands::editPalette));
    connect(paletteCommands, &PaletteCommands::paletteChanged, this, handled(this, &MainWindow::showPaletteChange));
    connect(menu, &PictureMenu::previousPictureRequested, this, handled(this, &MainWindow::showPreviousPicture));
    connect(menu, &PictureMenu::nextPictureRequested, this, handled(this, &MainWindow::showNextPicture));
    connect(menu, &PictureMenu::tilingToggled, this,
            [this](bool tiles) { picture_.setTiling(tiles ? fluxel::Tiling::Seamless : fluxel::Tiling::Plain); });
    connect(menu, &PictureMenu::fullScreenToggled, screenFit, &ScreenFit::toggleFullScreen);
    connect(menu, &PictureMenu::leaveFullScreenRequested, screenFit, &ScreenFit::leaveFullScreen);
    connect(menu, &PictureMenu::renderRequested, this, handled(this, &MainWindow::render));
    connect(menu, &PictureMenu::rotationToggled, this, handled(this, &MainWindow::toggleRotation));
}

// The picture area takes the window's background where no picture lies.
void MainWindow::followTheme()
{
    const WindowLook look = WindowLookFor(QApplication::palette());
    QPalette background = palette();
    background.setColor(QPalette::Window, look.Background);
    setPalette(background);
    controlStrip->setLook(look);
}

// A theme changed while the program runs (a desktop's settings, qt6ct)
// reaches the window as a new application palette.
bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)
        followTheme();
    return QWidget::event(event);
}

QString MainWindow::commandOverview() const
{
    return menu->commandOverview();
}

// The control strip is docked to the bottom and the picture area takes the
// rest; when there is no rest, the picture area keeps the height it had.
void MainWindow::arrangeParts()
{
    if (controlStrip->isHidden()) { // in full screen
        pictureView->setGeometry(rect());
        return;
    }
    controlStrip->setGeometry(0, height() - kControlStripHeight, width(), kControlStripHeight);
    const int pictureHeight = height() >= kControlStripHeight ? height() - kControlStripHeight : pictureView->height();
    pictureView->setGeometry(0, 0, width(), pictureHeight);
}

// Qt sends no activation to a window that no window manager activates, so
// the first showing stands for it. The resize Qt sent before the showing
// came before the activation steps, so the first picture is rendered here;
// or, where a message may come first (a screen of too few colours, a
// picture given at start) or the window learns its size only on screen
// (Wayland), once the window is on screen.
void MainWindow::showEvent(QShowEvent*)
{
    if (activated_)
        return;
    activated_ = true;
    runHandler([this] { activate(); });
    if (!firstPictureWaitsForScreen())
        showFirstPicture();
}

void MainWindow::showFirstPictureOnScreen()
{
    if (screen()->depth() < 24)
        warnAboutColourDepthThenRender();
    else if (firstPictureWaitsForScreen())
        showFirstPicture();
}

bool MainWindow::firstPictureWaitsForScreen() const
{
    return screen()->depth() < 24 || startPicture_ || screenFit->sizeComesOnScreen();
}

// Until the first picture, a resize (fitting the frame on screen while a
// message waits) leaves the area white: the first picture comes after the
// message.
void MainWindow::resizeEvent(QResizeEvent*)
{
    arrangeParts();
    // The picture asked for stays, whatever size the window gets for it.
    if (rendering_ && !screenFit->keepsPictureAt(size()))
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

// A picture given on the command line follows the first random one; one
// that cannot be opened is reported before that.
void MainWindow::showFirstPicture()
{
    std::optional<fluxel::SavedPicture> record;
    if (startPicture_)
        record = files->readRecord(*startPicture_, "\nFluxel zeichnet stattdessen ein neues Bild.");
    rendering_ = true;
    runHandler([this] { handleResize(); });
    if (record)
        files->openRecord(*record, QFileInfo(*startPicture_).fileName());
}

void MainWindow::handleResize()
{
    // Full screen and back make a new picture, as a resize does, but a
    // running rotation goes on.
    const bool rotationGoesOn = picture_.isRotating() && screenFit->isSwitchingFullScreen();
    if (picture_.isRotating())
        endRotation(); // without the bake: the map is replaced next
    releasePicture(); // the render command creates the map at the new size
    // A picture made before the window fitted its frame on screen was hardly
    // seen, and may not fit the screen: the fitted one takes its place.
    renderPicture(screenFit->reachedFittedSize(size()) ? InHistory::Replacing : InHistory::Added);
    if (rotationGoesOn && picture_.hasPicture())
        startRotation();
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
    showPaletteChange();
}

// A palette change recolours a still picture at once; a rotation takes the
// colours at its next tick.
void MainWindow::showPaletteChange()
{
    if (picture_.isRotating())
        return;
    if (picture_.hasPicture())
        picture_.showStill();
    present();
}

void MainWindow::render()
{
    renderPicture(InHistory::Added);
}

void MainWindow::renderPicture(InHistory entry)
{
    if (busy_)
        return;
    if (picture_.isRotating()) {
        stopRotation(); // and no new picture: the next press renders one
        return;
    }
    // Until the picture is made, or making it fails, the strip shows a
    // render running.
    busy_ = true;
    controlStrip->setRendering(true);
    const auto done = qScopeGuard([this] {
        controlStrip->setRendering(false);
        busy_ = false;
    });
    const QSize area = pictureView->sizeInPixels();
    if (area.isEmpty())
        return; // nothing to draw on; the last caption stays
    const std::int32_t factor = controlStrip->readFactor();
    if (picture_.hasPicture())
        history->update(picture_.shownRecipe()); // as it is left
    pictureView->showNothing(); // the old map goes before the new one is made
    presentNew(picture_.generate(area.width(), area.height(), factor));
    if (entry == InHistory::Replacing)
        history->update(picture_.shownRecipe());
    else
        history->add(picture_.shownRecipe());
}

// The typed text may name no palette: the one loaded stays.
void MainWindow::loadPalette()
{
    const QString name = controlStrip->selectedPalette();
    if (!name.isEmpty())
        picture_.loadPalette(QFile::encodeName(name).toStdString(), controlStrip->selectedPaletteMirrored());
}

void MainWindow::askAndLoadPaletteFile()
{
    const QString path = files->askForPaletteToLoad();
    if (!path.isEmpty())
        loadPaletteFile(path);
}

// The list selects it as the user's choice would, unless the colours rotate:
// the list is disabled then, and the new entry waits in it.
void MainWindow::loadPaletteFile(const QString& path)
{
    const std::optional<fluxel::Palette> colours = files->readPalette(path);
    if (!colours)
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    addPaletteFile(absolute, *colours);
    if (picture_.isRotating())
        return;
    controlStrip->selectPalette(absolute);
    choosePalette();
}

void MainWindow::addPaletteFile(const QString& path, const fluxel::Palette& colours)
{
    picture_.addPaletteFile(QFile::encodeName(path).toStdString(), colours);
    controlStrip->addPaletteFile(path, colours);
}

void MainWindow::savePalette(const QString& path)
{
    runHandler([&] { files->writePalette(path); });
}

void MainWindow::releasePicture()
{
    pictureView->showNothing();
    picture_.release();
}

// A palette file's colours are the picture's own, which its entry in the
// list then holds, whether or not the file is still there.
void MainWindow::showRecordedPicture(const fluxel::SavedPicture& saved)
{
    if (picture_.hasPicture())
        history->update(picture_.shownRecipe()); // as it is left
    if (fluxel::NamesPaletteFile(saved.Recipe.PaletteName))
        addPaletteFile(QFile::decodeName(saved.Recipe.PaletteName.c_str()), saved.Colours);
    paletteCommands->list(saved.Recipe.PaletteName, saved.Recipe.PaletteMirrored);
    showRestoredPicture(saved.Recipe, saved.Colours);
    history->add(picture_.shownRecipe());
}

// The picture made again as fluxel-render makes it, its palette and factor
// in their controls.
void MainWindow::showRestoredPicture(const fluxel::PictureRecipe& record, const fluxel::Palette& colours)
{
    if (picture_.isRotating())
        endRotation(); // the picture is replaced, as by a resize
    controlStrip->selectPalette(QFile::decodeName(record.PaletteName.c_str()), record.PaletteMirrored);
    controlStrip->showFactor(record.Factor);
    pictureView->showNothing();
    presentNew(picture_.restore(record, colours));
}

// Paints at once rather than when the event loop gets to it: the caption's
// second time includes colouring and drawing the picture, which happen in
// the paint.
void MainWindow::present()
{
    if (picture_.hasPicture())
        pictureView->showPicture(picture_.shownMap(),
                                 fluxel::ImageColourer(picture_.palette(), fluxel::ShownIndexTable(picture_.shownRecipe())),
                                 picture_.isRotating() ? fluxel::ColourThreads::Caller : fluxel::ColourThreads::Pool);
    else
        pictureView->showNothing();
    pictureView->present();
}

// A new picture on screen, and in the caption the times it took.
void MainWindow::presentNew(const PictureState::Timing& timing)
{
    present();
    // A picture opened or gone back to brings its tiling with it.
    menu->setTiling(picture_.tiling() == fluxel::Tiling::Seamless);
    const fluxel::HeightMap& map = picture_.map();
    setWindowTitle(PictureCaption(timing, std::int64_t(map.Width) * map.Height, locale()));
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
    rotationControls->setRotating(true);
    menu->setRotating(true);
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
    rotationControls->setRotating(false);
    menu->setRotating(false);
}

// Recolours the whole picture as it paints. Qt runs a timer's ticks one at
// a time and never queues a late one twice.
void MainWindow::advanceRotation()
{
    if (picture_.rotationSpeed() > 0)
        picture_.advance();
    else
        picture_.advanceBackwards();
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

// The strip hides in full screen and the picture area takes the whole
// screen; the resize that follows makes a picture of that size. A hidden
// control keeps the focus Qt gave it, and would take the keys meant for the
// picture (Space for the rotation): the picture area has the focus there,
// and the control gets it back afterwards.
void MainWindow::arrangeForFullScreen(bool fullScreen)
{
    if (fullScreen && !controlStrip->isHidden()) {
        focusBeforeFullScreen_ = focusWidget();
        pictureView->setFocus();
    }
    controlStrip->setHidden(fullScreen);
    if (!fullScreen && focusBeforeFullScreen_)
        focusBeforeFullScreen_->setFocus();
    menu->setFullScreen(fullScreen);
    pointerHider->setActive(fullScreen);
    arrangeParts();
}

// While no rotation runs, each step shows at once.
void MainWindow::stepRotation(int direction)
{
    if (busy_ || picture_.isRotating() || !picture_.hasPicture())
        return;
    picture_.step(direction);
    present();
}

void MainWindow::showPreviousPicture()
{
    if (!busy_)
        history->goBack(picture_.shownRecipe());
}

void MainWindow::showNextPicture()
{
    if (!busy_)
        history->goForward(picture_.shownRecipe());
}

// A picture of this run made again from its recipe, as it was left. The
// run's random draws go on from where they were: the next "Darstellung"
// makes a picture not seen before.
void MainWindow::showHistoryPicture(const fluxel::PictureRecipe& record)
{
    const fluxel::RandomSource random = picture_.random();
    showRestoredPicture(record, picture_.coloursOf(record.PaletteName));
    picture_.random() = random;
}
