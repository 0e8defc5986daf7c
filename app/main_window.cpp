#include "main_window.h"

#include "animation_saver.h"
#include "control_strip.h"
#include "gimp_palette.h"
#include "helper_thread.h"
#include "image_files.h"
#include "number_text.h"
#include "picture_defaults.h"
#include "picture_files.h"
#include "picture_view.h"
#include "render.h"
#include "pointer_hider.h"
#include "rotation_controls.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// In full screen, the pointer hides when it has not moved for this long.
constexpr int kPointerHidingMilliseconds = 2000;
// How long after a switch to or from full screen its resizes may come.
constexpr int kFullScreenSwitchMilliseconds = 1000;
// How long a picture of the run waits for the window to take its size.
constexpr int kSizeWaitMilliseconds = 1000;
const QSize kDesignClientSize(fluxel::kDesignPictureWidth, fluxel::kDesignPictureHeight + kControlStripHeight);

// A command's text without its dots and mnemonic, and its key as the user
// reads it.
QString CommandLine(const QString& text, const QKeySequence& key)
{
    QString command = text;
    command.remove(" …").remove('&');
    return key.isEmpty() ? command : QString("%1 (%2)").arg(command, key.toString(QKeySequence::NativeText));
}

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
    rotationTimer->setTimerType(Qt::PreciseTimer); // up to 200 ticks a second, each on time
    rotationControls = new RotationControls(this);
    pointerHider = new PointerHider(pictureView, kPointerHidingMilliseconds);
    historyWait = new QTimer(this);
    historyWait->setSingleShot(true);
    historyWait->setInterval(kSizeWaitMilliseconds);
    createActions();
    createViewActions();
    setAcceptDrops(true);
    // Narrower, a control would be cut: the picture area gives way instead.
    setMinimumWidth(ControlStrip::narrowestWidth());

    connect(controlStrip, &ControlStrip::renderRequested, this, [this] { runHandler([this] { render(); }); });
    connect(controlStrip, &ControlStrip::rotationToggled, this, [this] { runHandler([this] { toggleRotation(); }); });
    connect(controlStrip, &ControlStrip::paletteChosen, this, [this] { runHandler([this] { choosePalette(); }); });
    connect(rotationTimer, &QTimer::timeout, this, [this] { runHandler([this] { advanceRotation(); }); });
    connect(rotationControls, &RotationControls::speedChanged, this, [this] {
        picture_.setRotationSpeed(rotationControls->speed());
        // A reversal alone keeps the ticks' pace.
        if (rotationTimer->interval() != rotationControls->tickMilliseconds())
            rotationTimer->setInterval(rotationControls->tickMilliseconds());
    });
    connect(rotationControls, &RotationControls::stepRequested, this,
            [this](int direction) { runHandler([&] { stepRotation(direction); }); });
    // A window manager may ignore a resize without a word: the window then
    // makes a picture at the size it has.
    connect(historyWait, &QTimer::timeout, this, [this] {
        if (std::exchange(historyAwaitingSize_, std::nullopt))
            runHandler([this] { render(); });
    });
    connect(files, &PictureFiles::pictureOpened, this,
            [this](const fluxel::SavedPicture& saved) { runHandler([&] { showRecordedPicture(saved); }); });

    // The helper thread is started once, here: a one-off picture does not
    // start it, but every picture the window generates shares it.
    fluxel::HelperThread::shared();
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
    loadPaletteAction = new QAction("Palette laden …", this);
    savePaletteAction = new QAction("Palette speichern …", this);
    helpAction = new QAction("Befehle und Tasten …", this);
    helpAction->setShortcut(QKeySequence::HelpContents);
    for (QAction* action :
         {saveAction, copyAction, saveAnimationAction, openAction, loadPaletteAction, savePaletteAction, helpAction})
        pictureView->addAction(action);
    pictureView->setContextMenuPolicy(Qt::ActionsContextMenu);
    pictureView->setToolTip(menuTip());

    connect(saveAction, &QAction::triggered, this, [this] { runHandler([this] { files->askAndSavePicture(); }); });
    connect(copyAction, &QAction::triggered, this, [this] { runHandler([this] { copyPicture(); }); });
    connect(openAction, &QAction::triggered, this, [this] { runHandler([this] { files->askAndOpenPicture(); }); });
    connect(saveAnimationAction, &QAction::triggered, this,
            [this] { runHandler([this] { files->askAndSaveAnimation(); }); });
    connect(loadPaletteAction, &QAction::triggered, this, [this] {
        runHandler([this] {
            const QString path = files->askForPaletteToLoad();
            if (!path.isEmpty())
                loadPaletteFile(path);
        });
    });
    connect(savePaletteAction, &QAction::triggered, this, [this] { runHandler([this] { files->askAndSavePalette(); }); });
    connect(helpAction, &QAction::triggered, this, [this] { showCommands(); });
}

// The picture's tooltip names the menu's commands and their keys, read from
// the actions, so that it stays true as commands are added.
QString MainWindow::menuTip() const
{
    QStringList commands;
    for (const QAction* action : pictureView->actions())
        if (!action->isSeparator() && action->isVisible())
            commands << CommandLine(action->text(), action->shortcut());
    return "Rechtsklick auf das Bild öffnet das Menü:\n" + commands.join("\n");
}

// Every command and key, from the menu's actions and the strip's controls.
QString MainWindow::commandOverview() const
{
    QStringList lines;
    lines << "Im Menü des Bildes (Rechtsklick) und mit ihren Tasten:";
    for (const QAction* action : pictureView->actions())
        if (!action->isSeparator() && (action->isVisible() || !action->shortcut().isEmpty()))
            lines << "  " + CommandLine(action->text(), action->shortcut());
    lines << "  Doppelklick auf das Bild: Vollbild ein und aus";
    lines << "" << "Unter dem Bild:";
    for (const QPushButton* button : controlStrip->findChildren<QPushButton*>())
        lines << "  " + CommandLine(button->text(), QKeySequence::mnemonic(button->text())) + ": " +
                     button->toolTip().section('\n', 0, 0).section(" (", 0, 0);
    lines << "  Faktor: Rauheit der Wolke; die Eingabetaste zeichnet ein neues Bild."
          << "  Farbpalette: wählen oder tippen; die Wahl färbt das Bild neu."
          << "" << "Ein Bild, das Fluxel gespeichert hat, lässt sich auch auf das Fenster ziehen.";
    return lines.join("\n");
}

void MainWindow::showCommands()
{
    QMessageBox overview(QMessageBox::Information, "Befehle und Tasten", commandOverview(), QMessageBox::Ok, this);
    overview.setDefaultButton(QMessageBox::Ok);
    overview.exec();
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

// A window manager's frame counts only once the window is on screen: then
// the whole window, frame included, is moved and if need be shrunk into
// the screen's free area. Later moves are the user's and left alone.
void MainWindow::fitFrameOnScreen()
{
    if (isFullScreen())
        return; // no frame, and the window's own size comes back after it
    const QRect available = screen()->availableGeometry();
    const QMargins frame = windowHandle()->frameMargins();
    if (available.contains(geometry().marginsAdded(frame)))
        return;
    const QSize fitted = size().boundedTo(available.size().shrunkBy(frame)).expandedTo(minimumSize());
    if (fitted != size())
        frameFitSize_ = fitted;
    resize(fitted);
    const QSize outer = fitted.grownBy(frame);
    move(std::clamp(x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())),
         std::clamp(y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
}

// The picture area takes the picture's size where the controls leave room
// for it; where they need more width, the picture is shown at the area's
// top-left, white beside it.
QSize MainWindow::windowSizeFor(QSize pictureSize) const
{
    const qreal ratio = devicePixelRatioF();
    // A picture of the whole screen's size is shown in full screen.
    if (pictureSize == screen()->size() * ratio)
        return screen()->size();
    const QSize area(int(std::ceil(pictureSize.width() / ratio)), int(std::ceil(pictureSize.height() / ratio)));
    return QSize(std::max(area.width(), minimumWidth()), area.height() + kControlStripHeight);
}

bool MainWindow::fitsOnScreen(QSize windowSize) const
{
    if (windowSize == screen()->size())
        return true; // in full screen
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize room = screen()->availableGeometry().size().shrunkBy(frame);
    return windowSize.width() <= room.width() && windowSize.height() <= room.height();
}

// The screen's size is taken in full screen, any other as a window.
void MainWindow::takeSize(QSize windowSize)
{
    const bool fullScreen = windowSize == screen()->size();
    if (fullScreen != isFullScreen())
        toggleFullScreen();
    if (!fullScreen)
        resize(windowSize);
}

// A map cell is a device pixel: on a screen of device pixel ratio 2 the map
// has twice the area's size in each direction.
QSize MainWindow::pictureAreaInPixels() const
{
    const qreal ratio = devicePixelRatioF();
    const auto pixels = [ratio](int side) {
        return int(std::min<double>(std::round(side * ratio), std::numeric_limits<int>::max()));
    };
    return QSize(pixels(pictureView->width()), pixels(pictureView->height()));
}

// Qt sends no activation to a window that no window manager activates, so
// the first showing stands for it. The resize Qt sent before the showing
// came before the activation steps, so the first picture is rendered here;
// or, where a message may come first (a screen of too few colours, a
// picture given at start), once the window is on screen.
void MainWindow::showEvent(QShowEvent*)
{
    if (activated_)
        return;
    activated_ = true;
    runHandler([this] { activate(); });
    windowHandle()->installEventFilter(this);
    if (screen()->depth() >= 24 && startPicture_.isEmpty())
        showFirstPicture();
}

// Until the first picture, a resize (fitting the frame on screen while a
// message waits) leaves the area white: the first picture comes after the
// message.
void MainWindow::resizeEvent(QResizeEvent*)
{
    arrangeParts();
    if (rendering_)
        runHandler([this] { handleResize(); });
}

// A window manager frames and places the window around its first showing,
// or seconds later on a loaded machine or when it starts after the
// program: the moves of two seconds from either are its own.
void MainWindow::moveEvent(QMoveEvent*)
{
    if (awaitingFrame_ && !windowHandle()->frameMargins().isNull()) {
        awaitingFrame_ = false;
        framing_.start();
    }
    if (framing_.isValid() && framing_.elapsed() < 2000)
        fitFrameOnScreen();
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
        framing_.start();
        awaitingFrame_ = windowHandle()->frameMargins().isNull();
        fitFrameOnScreen();
        // Queued, so that the window paints its white picture area first.
        if (screen()->depth() < 24)
            QTimer::singleShot(0, this, [this] { warnAboutColourDepthThenRender(); });
        else if (!startPicture_.isEmpty())
            QTimer::singleShot(0, this, [this] { showFirstPicture(); });
    }
    if (watched == pictureView && event->type() == QEvent::MouseButtonDblClick) {
        toggleFullScreen();
        return true;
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

// A picture given on the command line follows the first random one; one
// that cannot be opened is reported before that.
void MainWindow::showFirstPicture()
{
    std::optional<fluxel::SavedPicture> record;
    if (!startPicture_.isEmpty())
        record = files->readRecord(startPicture_, "\nFluxel zeichnet stattdessen ein neues Bild.");
    rendering_ = true;
    runHandler([this] { handleResize(); });
    if (record)
        files->openRecord(*record, QFileInfo(startPicture_).fileName());
}

void MainWindow::handleResize()
{
    // Full screen and back make a new picture, as a resize does, but a
    // running rotation goes on.
    const bool rotationGoesOn = picture_.isRotating() && sinceFullScreenSwitch_.isValid() &&
                                !sinceFullScreenSwitch_.hasExpired(kFullScreenSwitchMilliseconds);
    if (picture_.isRotating())
        endRotation(); // without the bake: the map is replaced next
    if (files->windowResized(size()))
        return;
    if (historyAwaitingSize_) {
        // A size on the way to the one awaited (from full screen, the
        // window's own size first) makes no picture of its own.
        if (size() == windowSizeFor(QSize(historyAwaitingSize_->Width, historyAwaitingSize_->Height)))
            showHistoryPicture(*std::exchange(historyAwaitingSize_, std::nullopt));
        return;
    }
    releasePicture(); // the render command creates the map at the new size
    // A picture made before the window fitted its frame on screen was hardly
    // seen, and may not fit the screen: the fitted one takes its place.
    const bool fitted = !frameFitSize_.isEmpty() && size() == frameFitSize_;
    if (fitted)
        frameFitSize_ = QSize();
    renderPicture(fitted ? InHistory::Replacing : InHistory::Added);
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
    const BusyScope busy(*this);
    const QSize area = pictureAreaInPixels();
    if (area.isEmpty())
        return; // nothing to draw on; the last caption stays
    const std::int32_t factor = controlStrip->readFactor();
    if (picture_.hasPicture())
        history_.update(picture_.shownRecipe()); // as it is left
    pictureView->showNothing(); // the old map goes before the new one is made
    presentNew(picture_.generate(area.width(), area.height(), factor));
    if (entry == InHistory::Replacing)
        history_.update(picture_.shownRecipe());
    else
        history_.add(picture_.shownRecipe());
    updateHistoryActions();
}

// The typed text may name no palette: the one loaded stays.
void MainWindow::loadPalette()
{
    const QString name = controlStrip->selectedPalette();
    const auto file = paletteFiles_.find(name);
    if (file != paletteFiles_.end())
        picture_.usePalette(file->second, QFile::encodeName(name).toStdString());
    else if (!name.isEmpty())
        picture_.loadPalette(name.toStdString());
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

// The colours a recipe's palette stands for: a palette file's as read in
// this run, which outlive the file, else the built-in palette's.
fluxel::Palette MainWindow::coloursOf(const std::string& paletteName) const
{
    const auto file = paletteFiles_.find(QFile::decodeName(paletteName.c_str()));
    if (file != paletteFiles_.end())
        return file->second;
    fluxel::Palette colours{};
    fluxel::LoadStoredPalette(colours, paletteName);
    return colours;
}

// Read again, a file's entry takes the new colours.
void MainWindow::addPaletteFile(const QString& path, const fluxel::Palette& colours)
{
    paletteFiles_[path] = colours;
    controlStrip->addPaletteFile(path);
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

// The picture made again as fluxel-render makes it, its palette and factor
// in their controls. A palette file's colours are the picture's own, which
// its entry in the list then holds, whether or not the file is still there.
void MainWindow::showRecordedPicture(const fluxel::SavedPicture& saved)
{
    const fluxel::PictureRecipe& record = saved.Recipe;
    if (picture_.isRotating())
        endRotation(); // the picture is replaced, as by a resize
    if (picture_.hasPicture())
        history_.update(picture_.shownRecipe()); // as it is left
    const QString palette = QFile::decodeName(record.PaletteName.c_str());
    if (fluxel::NamesPaletteFile(record.PaletteName))
        addPaletteFile(palette, saved.Colours);
    controlStrip->selectPalette(palette);
    controlStrip->showFactor(record.Factor);
    pictureView->showNothing();
    presentNew(picture_.restore(record, saved.Colours));
    history_.add(picture_.shownRecipe());
    updateHistoryActions();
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
    // A picture opened or gone back to brings its tiling with it.
    tileAction->setChecked(picture_.tiling() == fluxel::Tiling::Seamless);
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
    rotationControls->setRotating(true);
    rotationAction->setText("Stop");
    rotationTimer->start(rotationControls->tickMilliseconds());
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
    rotationAction->setText("Farbrotation");
    rotationTimer->stop();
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

void MainWindow::createViewActions()
{
    previousAction = new QAction("Vorheriges Bild", this);
    previousAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    nextAction = new QAction("Nächstes Bild", this);
    nextAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    // Checked, "Darstellung" and resizes make seamless pictures.
    tileAction = new QAction("Kachelbar", this);
    tileAction->setCheckable(true);
    tileAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    fullScreenAction = new QAction("Vollbild", this);
    fullScreenAction->setCheckable(true);
    fullScreenAction->setShortcut(QKeySequence(Qt::Key_F11));
    leaveFullScreenAction = new QAction("Vollbild beenden", this);
    leaveFullScreenAction->setShortcut(QKeySequence(Qt::Key_Escape));
    leaveFullScreenAction->setVisible(false); // and so is its key, until it is needed
    // The strip's buttons, for full screen, where the strip is hidden.
    renderAction = new QAction("Darstellung", this);
    renderAction->setVisible(false);
    rotationAction = new QAction("Farbrotation", this);
    rotationAction->setVisible(false);
    updateHistoryActions();

    const auto separator = [this] {
        auto* line = new QAction(this);
        line->setSeparator(true);
        return line;
    };
    pictureView->addActions({separator(), previousAction, nextAction, separator(), tileAction, fullScreenAction,
                             leaveFullScreenAction, renderAction, rotationAction, separator()});
    pictureView->addActions(rotationControls->actions());
    pictureView->setToolTip(menuTip());
    // A double-click switches to full screen and back.
    pictureView->installEventFilter(this);

    connect(previousAction, &QAction::triggered, this, [this] { runHandler([this] { showPreviousPicture(); }); });
    connect(nextAction, &QAction::triggered, this, [this] { runHandler([this] { showNextPicture(); }); });
    connect(tileAction, &QAction::toggled, this, [this](bool tiles) {
        picture_.setTiling(tiles ? fluxel::Tiling::Seamless : fluxel::Tiling::Plain);
    });
    connect(fullScreenAction, &QAction::triggered, this, [this] { toggleFullScreen(); });
    connect(leaveFullScreenAction, &QAction::triggered, this, [this] { leaveFullScreen(); });
    connect(renderAction, &QAction::triggered, this, [this] { runHandler([this] { render(); }); });
    connect(rotationAction, &QAction::triggered, this, [this] { runHandler([this] { toggleRotation(); }); });
}

// The strip hides in full screen and the picture area takes the whole
// screen; the resize that follows makes a picture of that size.
void MainWindow::toggleFullScreen()
{
    sinceFullScreenSwitch_.start();
    // The moves that follow are the switch's, not a first framing.
    framing_.invalidate();
    awaitingFrame_ = false;
    const bool entering = !isFullScreen();
    controlStrip->setHidden(entering);
    fullScreenAction->setChecked(entering);
    for (QAction* action : {leaveFullScreenAction, renderAction, rotationAction})
        action->setVisible(entering);
    pointerHider->setActive(entering);
    if (entering)
        showFullScreen();
    else
        showNormal();
    arrangeParts();
}

void MainWindow::leaveFullScreen()
{
    if (isFullScreen())
        toggleFullScreen();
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
    if (busy_ || !history_.canGoBack())
        return;
    history_.update(picture_.shownRecipe()); // as it is left
    showHistoryEntry(*history_.back(), -1);
}

void MainWindow::showNextPicture()
{
    if (busy_ || !history_.canGoForward())
        return;
    history_.update(picture_.shownRecipe());
    showHistoryEntry(*history_.forward(), 1);
}

// A picture of another size is shown once the window has taken that size,
// in full screen when it is the screen's.
void MainWindow::showHistoryEntry(const fluxel::PictureRecipe& record, int step)
{
    const QSize windowSize = windowSizeFor(QSize(record.Width, record.Height));
    if (size() == windowSize) {
        showHistoryPicture(record);
        return;
    }
    if (!fitsOnScreen(windowSize)) {
        if (step < 0)
            history_.forward(); // the picture shown stays the current one
        else
            history_.back();
        updateHistoryActions();
        files->showFailure(QString("Das Bild mit %1 × %2 Pixeln ist zu groß für diesen Bildschirm.")
                               .arg(record.Width)
                               .arg(record.Height));
        return;
    }
    historyAwaitingSize_ = record;
    historyWait->start();
    takeSize(windowSize);
}

// A picture of this run made again from its recipe, as it was left. The
// run's random draws go on from where they were: the next "Darstellung"
// makes a picture not seen before.
void MainWindow::showHistoryPicture(const fluxel::PictureRecipe& record)
{
    if (picture_.isRotating())
        endRotation();
    const fluxel::RandomSource random = picture_.random();
    controlStrip->selectPalette(QFile::decodeName(record.PaletteName.c_str()));
    controlStrip->showFactor(record.Factor);
    pictureView->showNothing();
    presentNew(picture_.restore(record, coloursOf(record.PaletteName)));
    picture_.random() = random;
    updateHistoryActions();
}

void MainWindow::updateHistoryActions()
{
    previousAction->setEnabled(history_.canGoBack());
    nextAction->setEnabled(history_.canGoForward());
}
