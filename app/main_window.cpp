#include "main_window.h"

#include "animation_saver.h"
#include "generator.h"
#include "helper_thread.h"
#include "image_files.h"
#include "number_text.h"
#include "picture_defaults.h"
#include "picture_record.h"
#include "picture_view.h"
#include "record_texts.h"
#include "render.h"
#include "rotation.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int kTickMilliseconds = 20;
const QSize kDesignClientSize(fluxel::kDesignPictureWidth, fluxel::kDesignPictureHeight + fluxel::kControlStripHeight);
const QString kDefaultPalette = QString::fromLatin1(fluxel::kDefaultPalette.data(), qsizetype(fluxel::kDefaultPalette.size()));

QFont DesignFont(int pixelHeight)
{
    QFont font("Verdana");
    font.setPixelSize(pixelHeight);
    return font;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void SetBackground(QWidget* widget, QColor colour)
{
    SetColour(widget, QPalette::Window, colour);
    widget->setAutoFillBackground(true);
}

// The text field a key goes to: a line edit, or the one inside an editable
// combo box, which takes the focus for it.
QLineEdit* TextFieldOf(QObject* object)
{
    if (auto* box = qobject_cast<QComboBox*>(object))
        return box->lineEdit();
    return qobject_cast<QLineEdit*>(object);
}

// Why a file could not be written, in the user's language.
QString FailureReason(const fluxel::FileWriteError& failure)
{
    if (failure.errorCode() != 0)
        return QString::fromLocal8Bit(std::strerror(failure.errorCode()));
    return "Die Bilddaten ließen sich nicht schreiben.";
}

struct FileFormat {
    QString filter, suffix;
};

// Qt's own save dialog, which speaks German wherever the program runs; a
// name without an extension gets that of the format chosen, and the dialog
// asks before it replaces a file. Empty when cancelled.
QString AskForFileToSave(QWidget* parent, const QString& title, const QString& proposedName,
                         const std::vector<FileFormat>& formats)
{
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const FileFormat& format : formats)
        filters << format.filter;
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(formats.front().suffix);
    dialog.selectFile(proposedName);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        for (const FileFormat& format : formats)
            if (format.filter == filter)
                dialog.setDefaultSuffix(format.suffix);
    });
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// Why a saved picture cannot be opened, in the user's language.
QString RecordFailureText(const fluxel::RecordError& failure, const QString& name)
{
    switch (failure.reason()) {
    case fluxel::RecordError::Reason::Unreadable:
        if (failure.errorCode() != 0)
            return QString("„%1“ ließ sich nicht öffnen:\n%2")
                .arg(name, QString::fromLocal8Bit(std::strerror(failure.errorCode())));
        return QString("„%1“ ist kein lesbares PNG-Bild.").arg(name);
    case fluxel::RecordError::Reason::NoRecord:
        return QString("„%1“ wurde nicht von Fluxel gespeichert: Es verrät nicht, wie das Bild entstand.").arg(name);
    case fluxel::RecordError::Reason::Invalid:
        break;
    }
    return QString("Die Angaben in „%1“, wie das Bild entstand, sind unvollständig oder ungültig.").arg(name);
}

} // namespace

// busy_ is set and the render button, then the palette box, are disabled
// for one run of the render command; leaving the scope undoes that on every
// way out, a failure too, and gives the focus back to the control that had
// it: Qt moves the focus away from a control that is disabled.
class MainWindow::BusyScope {
public:
    explicit BusyScope(MainWindow& window) : window_(window), focused_(window.focusWidget())
    {
        window_.busy_ = true;
        window_.renderButton->setEnabled(false);
        window_.paletteBox->setEnabled(false);
    }
    ~BusyScope()
    {
        window_.paletteBox->setEnabled(true);
        window_.renderButton->setEnabled(true);
        window_.busy_ = false;
        if (focused_ && focused_->isEnabled() && focused_->isVisible())
            focused_->setFocus();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MainWindow& window_;
    QPointer<QWidget> focused_;
};

// A failure ends the handler it happens in; the user reads why, and the
// program goes on.
template <typename Handler>
void MainWindow::runHandler(Handler handler)
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        showFailure("Für ein Bild dieser Größe reicht der Arbeitsspeicher nicht.");
    } catch (const fluxel::FileWriteError& failure) {
        const QString name = QFileInfo(QFile::decodeName(failure.path().c_str())).fileName();
        showFailure(QString("Das Bild konnte nicht als „%1“ gespeichert werden:\n%2").arg(name, FailureReason(failure)));
    } catch (const std::exception&) {
        showFailure("Ein unerwarteter Fehler ist aufgetreten.");
    }
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    // Debian ships no Verdana; DejaVu Sans is its look-alike.
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    setWindowTitle("Fluxel");
    setFont(DesignFont(13));
    SetBackground(this, Qt::white);
    createControls();
    createActions();
    setAcceptDrops(true);
    // The helper thread is started once, here: a one-off picture does not
    // start it, but every picture the window generates shares it.
    fluxel::HelperThread::Shared();
    readDecimalSeparator();
    placeOnScreen();
}

void MainWindow::createControls()
{
    pictureView = new PictureView(this);

    controlStrip = new QWidget(this);
    SetBackground(controlStrip, QColor(240, 240, 240));

    factorLabel = new QLabel("Faktor", controlStrip);

    factorEdit = new QLineEdit(QString::number(fluxel::kDefaultFactor), controlStrip);
    factorEdit->setObjectName("factorEdit");
    factorEdit->setFont(DesignFont(12));
    SetColour(factorEdit, QPalette::Text, Qt::black);
    factorEdit->setToolTip("Rauheit der Wolke: 0 ergibt eine glatte, größere Werte eine rauere Wolke.\n"
                           "Eine ganze Zahl, auch hexadezimal ($1F oder 0x1F); das Vorzeichen zählt nicht.\n"
                           "Die Eingabetaste zeichnet ein neues Bild.");

    paletteLabel = new QLabel("Farbpalette", controlStrip);
    paletteLabel->setFont(DesignFont(12));
    SetColour(paletteLabel, QPalette::WindowText, Qt::black);

    paletteBox = new QComboBox(controlStrip);
    paletteBox->setObjectName("paletteBox");
    paletteBox->setFont(DesignFont(11));
    SetColour(paletteBox, QPalette::Text, Qt::black);
    paletteBox->setEditable(true);
    paletteBox->setInsertPolicy(QComboBox::NoInsert);
    paletteBox->setCompleter(nullptr); // a typed name selects its entry only when complete
    paletteBox->setMaxVisibleItems(12);
    paletteBox->setItemDelegate(new QStyledItemDelegate(paletteBox)); // one that honours the row height below
    for (const std::string& name : fluxel::PaletteNames())
        paletteBox->addItem(QString::fromStdString(name));
    for (int i = 0; i < paletteBox->count(); ++i)
        paletteBox->setItemData(i, QSize(0, 13), Qt::SizeHintRole);
    paletteBox->setCurrentIndex(-1);
    paletteBox->setEditText(kDefaultPalette);
    paletteBox->setToolTip("Die Farben des Bildes: einer der 39 Namen der Liste, auch getippt,\n"
                           "in beliebiger Groß- und Kleinschreibung. Die Wahl färbt das Bild neu.");

    renderButton = new QPushButton("Darstellung", controlStrip);
    renderButton->setObjectName("renderButton");

    rotationButton = new QPushButton("Farbrotation", controlStrip);
    rotationButton->setObjectName("rotationButton");

    rotationTimer = new QTimer(this);
    rotationTimer->setObjectName("rotationTimer");

    setTabOrder(factorEdit, paletteBox);
    setTabOrder(paletteBox, renderButton);
    setTabOrder(renderButton, rotationButton);
    factorEdit->setFocus();
    factorEdit->installEventFilter(this);
    paletteBox->installEventFilter(this);

    connect(paletteBox, &QComboBox::editTextChanged, this, [this] { runHandler([this] { choosePalette(); }); });
    connect(factorEdit, &QLineEdit::returnPressed, this, [this] { runHandler([this] { render(); }); });
    connect(renderButton, &QPushButton::clicked, this, [this] { runHandler([this] { render(); }); });
    connect(rotationButton, &QPushButton::clicked, this, [this] { runHandler([this] { toggleRotation(); }); });
    connect(rotationTimer, &QTimer::timeout, this, [this] { runHandler([this] { advanceRotation(); }); });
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

    connect(saveAction, &QAction::triggered, this, [this] { runHandler([this] { askAndSavePicture(); }); });
    connect(copyAction, &QAction::triggered, this, [this] { runHandler([this] { copyPicture(); }); });
    connect(openAction, &QAction::triggered, this, [this] { runHandler([this] { askAndOpenPicture(); }); });
    connect(saveAnimationAction, &QAction::triggered, this, [this] { runHandler([this] { askAndSaveAnimation(); }); });
}

// The control strip is docked to the bottom and the picture area takes the
// rest; when there is no rest, the picture area keeps the height it had.
void MainWindow::arrangeControls()
{
    controlStrip->setGeometry(0, height() - fluxel::kControlStripHeight, width(), fluxel::kControlStripHeight);
    // Narrower than its design, the strip would cut the buttons off: they
    // move to a second row below the fields.
    const bool twoRows = width() < kDesignClientSize.width();
    const int fieldsShift = twoRows ? -14 : 0;
    factorLabel->setGeometry(16, 21 + fieldsShift, 42, 16);
    factorEdit->setGeometry(72, 18 + fieldsShift, 60, 22);
    paletteLabel->setGeometry(142, 21 + fieldsShift, 73, 14);
    paletteBox->setGeometry(228, 18 + fieldsShift, 92, 21);
    renderButton->setGeometry(twoRows ? 16 : 336, twoRows ? 29 : 15, 121, 25);
    rotationButton->setGeometry(twoRows ? 152 : 472, twoRows ? 29 : 15, 121, 25);
    const int pictureHeight =
        height() >= fluxel::kControlStripHeight ? height() - fluxel::kControlStripHeight : pictureView->height();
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
    arrangeControls();
    if (activated_)
        runHandler([this] { handleResize(); });
}

void MainWindow::closeEvent(QCloseEvent*)
{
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
    // A text field takes Ctrl+C for itself; unless it has text selected,
    // the picture is copied instead.
    if (event->type() == QEvent::ShortcutOverride) {
        const QLineEdit* field = TextFieldOf(watched);
        if (field && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && !field->hasSelectedText()) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showFailure(const QString& message)
{
    QMessageBox::critical(this, QApplication::applicationName(), message);
}

void MainWindow::activate()
{
    fluxel::SeedFromClock(random_);
    {
        const QSignalBlocker noChangeHandler(paletteBox);
        paletteBox->setCurrentIndex(paletteBox->findText(kDefaultPalette));
    }
    createPicture(pictureView->size());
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
    if (rotating_)
        endRotation(); // without the bake: the map is replaced next
    if (recordAwaitingSize_) {
        const fluxel::PictureRecipe record = *std::exchange(recordAwaitingSize_, std::nullopt);
        if (pictureView->size() == QSize(record.Width, record.Height)) {
            showRecordedPicture(record);
            return;
        }
        showFailure(QString("Das Fenster ließ sich nicht auf die Größe von „%1“ bringen (%2 × %3 Pixel).")
                        .arg(QFileInfo(recordPath_).fileName())
                        .arg(record.Width)
                        .arg(record.Height));
    }
    releasePicture(); // the render command creates the map at the new size
    render();
}

void MainWindow::handleClose()
{
    if (rotating_)
        stopRotation();
    else
        releasePicture();
}

void MainWindow::choosePalette()
{
    if (rotating_)
        return;
    selectEntryMatchingText();
    loadPalette();
    if (!map_.Cells.empty())
        showLiveMap(0);
    present();
}

void MainWindow::render()
{
    if (busy_)
        return;
    if (rotating_) {
        stopRotation(); // and no new picture: the next press renders one
        return;
    }
    const BusyScope busy(*this);
    const QSize area = pictureView->size();
    if (area.isEmpty())
        return; // nothing to draw on; the last caption stays
    if (QSize(map_.Width, map_.Height) != area)
        createPicture(area); // after a resize, or after one that ran out of memory
    const std::int32_t factor = readFactor();
    recordRecipe(factor, area);

    QElapsedTimer clock;
    clock.start();
    fluxel::GenerateMap(map_, random_, factor, portrait_);
    const std::int64_t generated = clock.nsecsElapsed();
    showLiveMap(0);
    present();
    const std::int64_t shown = clock.nsecsElapsed();
    showTimings(generated, shown, area);
}

void MainWindow::loadPalette()
{
    const int selected = paletteBox->currentIndex();
    if (selected < 0)
        return; // the typed text names no palette: keep the one loaded
    const std::string name = paletteBox->itemText(selected).toStdString();
    fluxel::LoadStoredPalette(palette_, name);
    recipe_.PaletteName = name;
}

// Paints at once rather than when the event loop gets to it: the caption's
// second time includes colouring and drawing the picture, which happen in
// the paint.
void MainWindow::present()
{
    pictureView->repaint();
}

// A typed text that names a palette, in any letter case, selects its entry;
// any other text leaves none selected. The text stays as typed.
void MainWindow::selectEntryMatchingText()
{
    const QString typed = paletteBox->currentText();
    const int match = paletteBox->findText(typed, Qt::MatchFixedString);
    if (match == paletteBox->currentIndex())
        return;
    const QSignalBlocker noChangeHandler(paletteBox);
    const int cursor = paletteBox->lineEdit()->cursorPosition();
    paletteBox->setCurrentIndex(match);
    paletteBox->setEditText(typed);
    paletteBox->lineEdit()->setCursorPosition(cursor);
}

// A zeroed map of the given size, shown white until it is rendered.
void MainWindow::createPicture(QSize size)
{
    releasePicture(); // before allocating, so old and new never need memory together
    map_ = fluxel::HeightMap(size.width(), size.height());
    portrait_ = size.width() < size.height();
}

void MainWindow::releasePicture()
{
    pictureView->showNothing();
    map_ = fluxel::HeightMap();
    stoppedFrame_ = fluxel::HeightMap();
}

// The map as it is now, at the given tick of a rotation (0: still).
void MainWindow::showLiveMap(std::int32_t ticks)
{
    shown_ = recipe_;
    shown_.Ticks = ticks;
    stoppedFrame_ = fluxel::HeightMap();
    pictureView->showPicture(map_, fluxel::ImageColourer(palette_, fluxel::ShownIndexTable(shown_)));
}

// The factor is the absolute value of what the field reads as; the field
// then shows it.
std::int32_t MainWindow::readFactor()
{
    const std::int32_t factor = fluxel::Absolute32(fluxel::ReadFactorText(factorEdit->text().toStdString()));
    factorEdit->setText(QString::number(factor));
    return factor;
}

// What the new picture is made of, so that fluxel-render can make it again.
void MainWindow::recordRecipe(std::int32_t factor, QSize size)
{
    recipe_.Seed = random_.GeneratorState; // before the corner draws
    recipe_.Width = size.width();
    recipe_.Height = size.height();
    recipe_.Factor = factor;
    recipe_.Bakes.clear();
    recipe_.Ticks = 0;
}

void MainWindow::showTimings(std::int64_t generationNanoseconds, std::int64_t totalNanoseconds, QSize size)
{
    const std::string separator = decimalSeparator_.toStdString();
    const auto milliseconds = [&](std::int64_t nanoseconds) {
        return QString::fromStdString(fluxel::FormatGeneral4(double(nanoseconds) / 1e6, separator));
    };
    setWindowTitle(QString("Fluxel %1 ms / %2 ms / %3 Pixel")
                       .arg(milliseconds(generationNanoseconds), milliseconds(totalNanoseconds))
                       .arg(std::int64_t(size.width()) * size.height()));
}

// The window's locale is the system's unless one is set on it; Qt reports
// any change of it with a LocaleChange event.
void MainWindow::readDecimalSeparator()
{
    decimalSeparator_ = locale().decimalPoint().left(1);
}

void MainWindow::toggleRotation()
{
    if (rotating_)
        stopRotation();
    else
        startRotation();
}

void MainWindow::startRotation()
{
    counter_ = 0;
    paletteBox->setEnabled(false);
    rotationTimer->start(kTickMilliseconds);
    rotationButton->setText("Stop");
    rotating_ = true;
}

// The reached shift goes into the map, so that a later rotation resumes
// from the colours last shown. The screen keeps showing them, now from a
// copy of the map as it was.
void MainWindow::stopRotation()
{
    endRotation();
    freezeAndBake(counter_);
}

void MainWindow::freezeAndBake(std::int32_t counter)
{
    if (pictureView->shownMap() == &map_) {
        stoppedFrame_ = map_;
        pictureView->showPicture(stoppedFrame_, fluxel::ImageColourer(palette_, fluxel::ShownIndexTable(shown_)));
    }
    fluxel::BakeRotation(map_, counter);
    recipe_.Bakes.push_back(counter);
}

void MainWindow::endRotation()
{
    paletteBox->setEnabled(true);
    rotating_ = false;
    rotationButton->setText("Farbrotation");
    rotationTimer->stop();
}

// Recolours the whole picture as it paints: nothing is allocated per tick.
// Qt runs a timer's ticks one at a time and never queues a late one twice.
void MainWindow::advanceRotation()
{
    counter_ = fluxel::NextCounter(counter_);
    // A recipe's tick 0 means "not rotating"; a whole period on shows the same colours.
    showLiveMap(counter_ == 0 ? fluxel::kCounterPeriod : counter_);
    present();
}

void MainWindow::askAndSavePicture()
{
    if (!pictureView->shownMap())
        return;
    const QString path = AskForFileToSave(this, "Bild speichern", "fluxel.png",
                                          {{"PNG-Bilder (*.png)", "png"},
                                           {"PPM-Bilder (*.ppm)", "ppm"},
                                           {"PGM-Höhenkarten (*.pgm)", "pgm"}});
    if (!path.isEmpty())
        writePicture(path);
}

void MainWindow::savePicture(const QString& path)
{
    runHandler([&] { writePicture(path); });
}

// The picture as it is shown, in the format the name's extension says, in
// any letter case; a PNG also records the command that makes it again.
void MainWindow::writePicture(const QString& path)
{
    const fluxel::HeightMap* map = pictureView->shownMap();
    if (!map)
        return;
    const QFileInfo file(path);
    const std::string target = QFile::encodeName(path).toStdString();
    const fluxel::IndexTable shownTable = fluxel::ShownIndexTable(shown_);
    const QString extension = file.suffix().toLower();
    if (extension == "png")
        fluxel::WriteIndexedPng(target, *map, palette_, shownTable,
                                fluxel::RecipeTexts(shown_, QFile::encodeName(file.fileName()).toStdString()));
    else if (extension == "ppm")
        fluxel::WritePpm(target, *map, palette_, shownTable);
    else if (extension == "pgm")
        fluxel::WritePgm(target, *map);
    else
        showFailure(QString("„%1“ wurde nicht gespeichert: Bilder werden als .png, .ppm oder .pgm gespeichert.")
                        .arg(file.fileName()));
}

void MainWindow::copyPicture()
{
    const QImage picture = pictureView->picture();
    if (!picture.isNull())
        QApplication::clipboard()->setImage(picture);
}

void MainWindow::askAndOpenPicture()
{
    QFileDialog dialog(this, "Bild öffnen");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter("Von Fluxel gespeicherte Bilder (*.png)");
    if (dialog.exec() == QDialog::Accepted)
        openPicture(dialog.selectedFiles().value(0));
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

// The picture area takes the recorded size first; the picture follows once
// the window has it. A picture that cannot be read, or that does not fit
// the screen, leaves the window as it is.
void MainWindow::openPicture(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    fluxel::PictureRecipe record;
    try {
        record = fluxel::ReadPictureRecord(QFile::encodeName(path).toStdString());
    } catch (const fluxel::RecordError& failure) {
        showFailure(RecordFailureText(failure, name));
        return;
    }
    const QSize size(record.Width, record.Height);
    if (pictureView->size() == size) {
        runHandler([&] {
            if (rotating_)
                endRotation(); // the picture is replaced, as by a resize
            showRecordedPicture(record);
        });
        return;
    }
    const QSize windowSize = size + QSize(0, fluxel::kControlStripHeight);
    const QSize screenSize = screen()->availableGeometry().size();
    if (windowSize.width() > screenSize.width() || windowSize.height() > screenSize.height()) {
        showFailure(QString("„%1“ ist mit %2 × %3 Pixeln zu groß für diesen Bildschirm.")
                        .arg(name)
                        .arg(record.Width)
                        .arg(record.Height));
        return;
    }
    recordAwaitingSize_ = record;
    recordPath_ = path;
    resize(windowSize);
    // A window manager may ignore the request without a word.
    QTimer::singleShot(1000, this, [this] { giveUpWaitingForTheRecordedSize(); });
}

void MainWindow::giveUpWaitingForTheRecordedSize()
{
    if (!recordAwaitingSize_)
        return;
    recordAwaitingSize_.reset();
    showFailure(QString("Das Fenster ließ sich nicht auf die Größe von „%1“ bringen.").arg(QFileInfo(recordPath_).fileName()));
}

// The picture made again as fluxel-render makes it, its palette and factor
// in their controls, in the state a rotation stopped at the recorded tick
// leaves; the random draws go on from where the picture's ended.
void MainWindow::showRecordedPicture(const fluxel::PictureRecipe& record)
{
    const QSize size(record.Width, record.Height);
    createPicture(size);
    {
        const QSignalBlocker noChangeHandler(paletteBox);
        paletteBox->setCurrentIndex(paletteBox->findText(QString::fromStdString(record.PaletteName)));
    }
    loadPalette();
    factorEdit->setText(QString::number(record.Factor));
    random_ = fluxel::RandomSource{record.Seed};
    recordRecipe(record.Factor, size);

    QElapsedTimer clock;
    clock.start();
    fluxel::GenerateMap(map_, random_, record.Factor, portrait_);
    const std::int64_t generated = clock.nsecsElapsed();
    fluxel::BakeRotations(map_, record.Bakes);
    recipe_.Bakes = record.Bakes;
    showLiveMap(record.Ticks);
    if (record.Ticks != 0)
        freezeAndBake(record.Ticks);
    present();
    showTimings(generated, clock.nsecsElapsed(), size);
}

void MainWindow::askAndSaveAnimation()
{
    if (!pictureView->shownMap())
        return;
    QString path = AskForFileToSave(this, "Animation speichern", "fluxel.html",
                                    {{"Webseiten (*.html)", "html"}, {"MP4-Videos (*.mp4)", "mp4"}, {"WebM-Videos (*.webm)", "webm"}});
    if (!path.isEmpty())
        saveAnimation(path);
}

AnimationSaver* MainWindow::saveAnimation(const QString& path)
{
    const fluxel::HeightMap* map = pictureView->shownMap();
    if (!map)
        return nullptr;
    const QString name = QFileInfo(path).fileName();
    const std::optional<AnimationSaver::Format> format = AnimationSaver::FormatOf(path);
    if (!format) {
        showFailure(QString("„%1“ wurde nicht gespeichert: Animationen werden als .html, .mp4 oder .webm gespeichert.")
                        .arg(name));
        return nullptr;
    }
    const QString sizeProblem = AnimationSaver::SizeProblem(*format, map->Width, map->Height);
    if (!sizeProblem.isEmpty()) {
        showFailure(QString("„%1“ wurde nicht gespeichert: %2").arg(name, sizeProblem));
        return nullptr;
    }
    auto* saver = new AnimationSaver(this, path, *format, *map, palette_, shown_);
    saver->start();
    return saver;
}
