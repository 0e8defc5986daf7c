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

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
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

constexpr int kTickMilliseconds = 20;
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
    createActions();
    setAcceptDrops(true);
    // Narrower, a control would be cut: the picture area gives way instead.
    setMinimumWidth(ControlStrip::narrowestWidth());

    connect(controlStrip, &ControlStrip::renderRequested, this, [this] { runHandler([this] { render(); }); });
    connect(controlStrip, &ControlStrip::rotationToggled, this, [this] { runHandler([this] { toggleRotation(); }); });
    connect(controlStrip, &ControlStrip::paletteChosen, this, [this] { runHandler([this] { choosePalette(); }); });
    connect(rotationTimer, &QTimer::timeout, this, [this] { runHandler([this] { advanceRotation(); }); });
    connect(files, &PictureFiles::pictureOpened, this,
            [this](const fluxel::SavedPicture& saved) { runHandler([&] { showRecordedPicture(saved); }); });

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
        commands << CommandLine(action->text(), action->shortcut());
    return "Rechtsklick auf das Bild öffnet das Menü:\n" + commands.join("\n");
}

// Every command and key, from the menu's actions and the strip's controls.
QString MainWindow::commandOverview() const
{
    QStringList lines;
    lines << "Im Menü des Bildes (Rechtsklick) und mit ihren Tasten:";
    for (const QAction* action : pictureView->actions())
        lines << "  " + CommandLine(action->text(), action->shortcut());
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
    const QRect available = screen()->availableGeometry();
    const QMargins frame = windowHandle()->frameMargins();
    if (available.contains(geometry().marginsAdded(frame)))
        return;
    resize(size().boundedTo(available.size().shrunkBy(frame)).expandedTo(minimumSize()));
    const QSize outer = size().grownBy(frame);
    move(std::clamp(x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())),
         std::clamp(y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
}

// The picture area takes the picture's size where the controls leave room
// for it; where they need more width, the picture is shown at the area's
// top-left, white beside it.
QSize MainWindow::windowSizeFor(QSize pictureSize) const
{
    const qreal ratio = devicePixelRatioF();
    const QSize area(int(std::ceil(pictureSize.width() / ratio)), int(std::ceil(pictureSize.height() / ratio)));
    return QSize(std::max(area.width(), minimumWidth()), area.height() + kControlStripHeight);
}

bool MainWindow::fitsOnScreen(QSize windowSize) const
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize room = screen()->availableGeometry().size().shrunkBy(frame);
    return windowSize.width() <= room.width() && windowSize.height() <= room.height();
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

// A window manager frames and places the window around its first showing;
// its frame may be known only then.
void MainWindow::moveEvent(QMoveEvent*)
{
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
        fitFrameOnScreen();
        // Queued, so that the window paints its white picture area first.
        if (screen()->depth() < 24)
            QTimer::singleShot(0, this, [this] { warnAboutColourDepthThenRender(); });
        else if (!startPicture_.isEmpty())
            QTimer::singleShot(0, this, [this] { showFirstPicture(); });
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
    if (picture_.isRotating())
        endRotation(); // without the bake: the map is replaced next
    if (files->windowResized(size()))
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
    const QString palette = QFile::decodeName(record.PaletteName.c_str());
    if (fluxel::NamesPaletteFile(record.PaletteName))
        addPaletteFile(palette, saved.Colours);
    controlStrip->selectPalette(palette);
    controlStrip->showFactor(record.Factor);
    pictureView->showNothing();
    presentNew(picture_.restore(record, saved.Colours));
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
