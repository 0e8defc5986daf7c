#include "main_window.h"

#include "generator.h"
#include "image_files.h"
#include "number_text.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

#include <new>
#include <utility>

namespace {

constexpr int kPanelHeight = 56;
constexpr QSize kDesignClientSize(600, 644);
const char* const kDefaultPalette = "firestrm";

QFont DesignFont(int pixelHeight)
{
    QFont font("Verdana");
    font.setPixelSize(pixelHeight);
    return font;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void SetBackground(QWidget* widget, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// Busy is set and Button1, then CB1, are disabled for one run of the render
// command; leaving the scope undoes that on every way out, a failure too.
class TForm1::BusyScope {
public:
    explicit BusyScope(TForm1& form) : Form(form)
    {
        Form.Busy = true;
        Form.Button1->setEnabled(false);
        Form.CB1->setEnabled(false);
    }
    ~BusyScope()
    {
        Form.CB1->setEnabled(true);
        Form.Button1->setEnabled(true);
        Form.Busy = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TForm1& Form;
};

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    // Debian ships no Verdana; DejaVu Sans is its look-alike.
    QFont::insertSubstitution("Verdana", "DejaVu Sans");
    setWindowTitle("Fluxel");
    setFont(DesignFont(13));
    SetBackground(this, Qt::white);
    CreateControls();
    ReadDecimalSeparator();

    resize(kDesignClientSize);
    move(screen()->availableGeometry().center() - rect().center());
}

void TForm1::CreateControls()
{
    PaintBox1 = new QWidget(this);
    PaintBox1->installEventFilter(this);

    Panel1 = new QWidget(this);
    SetBackground(Panel1, QColor(240, 240, 240));

    Label1 = new QLabel("Faktor", Panel1);
    Label1->setGeometry(16, 21, 42, 16);

    E1 = new QLineEdit("1", Panel1);
    E1->setGeometry(72, 18, 60, 22);
    E1->setFont(DesignFont(12));
    SetTextColour(E1, QPalette::Text, Qt::black);

    L7 = new QLabel("Farbpalette", Panel1);
    L7->setGeometry(142, 21, 73, 14);
    L7->setFont(DesignFont(12));
    SetTextColour(L7, QPalette::WindowText, Qt::black);

    CB1 = new QComboBox(Panel1);
    CB1->setGeometry(228, 18, 92, 21);
    CB1->setFont(DesignFont(11));
    SetTextColour(CB1, QPalette::Text, Qt::black);
    CB1->setEditable(true);
    CB1->setInsertPolicy(QComboBox::NoInsert);
    CB1->setCompleter(nullptr); // a typed name selects its entry only when complete
    CB1->setMaxVisibleItems(12);
    CB1->setItemDelegate(new QStyledItemDelegate(CB1)); // one that honours the row height below
    for (const std::string& name : fluxel::PaletteNames())
        CB1->addItem(QString::fromStdString(name));
    for (int i = 0; i < CB1->count(); ++i)
        CB1->setItemData(i, QSize(0, 13), Qt::SizeHintRole);
    CB1->setCurrentIndex(-1);
    CB1->setEditText(kDefaultPalette);

    Button1 = new QPushButton("Darstellung", Panel1);
    Button1->setGeometry(336, 15, 121, 25);

    Button2 = new QPushButton("Farbrotation", Panel1);
    Button2->setGeometry(472, 15, 121, 25);

    Timer1 = new QTimer(this);

    setTabOrder(E1, CB1);
    setTabOrder(CB1, Button1);
    setTabOrder(Button1, Button2);
    E1->setFocus();

    SaveAction = new QAction("Bild speichern …", this);
    SaveAction->setShortcut(QKeySequence::Save);
    CopyAction = new QAction("Bild kopieren", this);
    CopyAction->setShortcut(QKeySequence::Copy);
    PaintBox1->addAction(SaveAction);
    PaintBox1->addAction(CopyAction);
    PaintBox1->setContextMenuPolicy(Qt::ActionsContextMenu);

    const auto handler = [this](void (TForm1::*method)()) { return [this, method] { RunHandler(method); }; };
    connect(CB1, &QComboBox::editTextChanged, this, handler(&TForm1::CB1Change));
    connect(Button1, &QPushButton::clicked, this, handler(&TForm1::D1Click));
    connect(Button2, &QPushButton::clicked, this, handler(&TForm1::Button2Click));
    connect(Timer1, &QTimer::timeout, this, handler(&TForm1::Timer1Timer));
    connect(SaveAction, &QAction::triggered, this, handler(&TForm1::AskAndSavePicture));
    connect(CopyAction, &QAction::triggered, this, handler(&TForm1::CopyPicture));
}

// The control strip is docked to the bottom and the picture area takes the
// rest; when there is no rest, the picture area keeps the height it had.
void TForm1::ArrangeControls()
{
    Panel1->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
    const int pictureHeight = height() >= kPanelHeight ? height() - kPanelHeight : PaintBox1->height();
    PaintBox1->setGeometry(0, 0, width(), pictureHeight);
}

// Qt sends no activation to a window that no window manager activates, so
// the first showing stands for it. The resize Qt sent before the showing came
// before the activation steps, so the first picture is rendered here.
void TForm1::showEvent(QShowEvent*)
{
    if (Activated)
        return;
    Activated = true;
    RunHandler(&TForm1::FormActivate);
    RunHandler(&TForm1::FormResize);
}

void TForm1::resizeEvent(QResizeEvent*)
{
    ArrangeControls();
    if (Activated)
        RunHandler(&TForm1::FormResize);
}

void TForm1::closeEvent(QCloseEvent*)
{
    RunHandler(&TForm1::FormClose);
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSeparator();
    QWidget::changeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PaintBox1 && event->type() == QEvent::Paint) {
        PaintBox1Paint();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A failure ends the handler it happens in; the user reads why, and the
// program goes on.
void TForm1::RunHandler(void (TForm1::*handler)())
{
    try {
        (this->*handler)();
    } catch (const std::bad_alloc&) {
        ShowFailure("Für ein Bild dieser Größe reicht der Arbeitsspeicher nicht.");
    } catch (const fluxel::FileWriteError& failure) {
        ShowFailure("Das Bild konnte nicht gespeichert werden:\n" + QString::fromStdString(failure.what()));
    } catch (const std::exception& failure) {
        ShowFailure(QString::fromStdString(failure.what()) + '.');
    }
}

void TForm1::ShowFailure(const QString& message)
{
    QMessageBox::critical(this, QGuiApplication::applicationName(), message);
}

void TForm1::FormActivate()
{
    fluxel::SeedFromClock(RandomSource);
    CheckColorDepth();
    {
        const QSignalBlocker noChangeHandler(CB1);
        CB1->setCurrentIndex(CB1->findText(kDefaultPalette));
    }
    CreatePicture(PaintBox1->size());
    LoadPalette();
}

void TForm1::FormResize()
{
    if (Rotating)
        EndRotation(); // without the bake: the map is replaced next
    ReleasePicture(); // the render command creates image and map at the new size
    D1Click();
}

void TForm1::FormClose()
{
    if (Rotating)
        StopRotation();
    else
        ReleasePicture();
}

void TForm1::PaintBox1Paint()
{
    QPainter painter(PaintBox1);
    painter.drawImage(0, 0, BmpView);
}

void TForm1::CB1Change()
{
    if (Rotating)
        return;
    SelectEntryMatchingText();
    LoadPalette();
    fluxel::RenderStatic(Map, Palette, Bmp);
    Present();
}

void TForm1::D1Click()
{
    if (Busy)
        return;
    if (Rotating) {
        StopRotation(); // and no new picture: the next press renders one
        return;
    }
    const BusyScope busy(*this);
    const QSize area = PaintBox1->size();
    if (area.isEmpty())
        return; // nothing to draw on; the last caption stays
    if (QSize(Map.Width, Map.Height) != area)
        CreatePicture(area); // after a resize, or after one that ran out of memory
    const std::int32_t factor = ReadFactor();
    RecordRecipe(factor, area);

    QElapsedTimer clock;
    clock.start();
    fluxel::GenerateMap(Map, RandomSource, factor, Portrait);
    const std::int64_t generated = clock.nsecsElapsed();
    fluxel::RenderStatic(Map, Palette, Bmp);
    Present();
    const std::int64_t shown = clock.nsecsElapsed();
    ShowTimings(generated, shown, area);
}

void TForm1::LoadPalette()
{
    const int selected = CB1->currentIndex();
    if (selected < 0)
        return; // the typed text names no palette: keep the one loaded
    const std::string name = CB1->itemText(selected).toStdString();
    fluxel::LoadStoredPalette(Palette, name);
    Recipe.Palette = name;
}

void TForm1::Present()
{
    PaintBox1->repaint();
}

// A warning only: the program goes on either way.
void TForm1::CheckColorDepth()
{
    if (screen()->depth() >= 24)
        return;
    QMessageBox warning(QMessageBox::NoIcon, QGuiApplication::applicationName(), "Farbtiefe zu gering",
                        QMessageBox::Ok, this);
    warning.setDefaultButton(QMessageBox::Ok);
    warning.setEscapeButton(QMessageBox::Ok);
    warning.exec();
}

// A typed text that names a palette, in any letter case, selects its entry;
// any other text leaves none selected. The text stays as typed.
void TForm1::SelectEntryMatchingText()
{
    const QString typed = CB1->currentText();
    const int match = CB1->findText(typed, Qt::MatchFixedString);
    if (match == CB1->currentIndex())
        return;
    const QSignalBlocker noChangeHandler(CB1);
    const int cursor = CB1->lineEdit()->cursorPosition();
    CB1->setCurrentIndex(match);
    CB1->setEditText(typed);
    CB1->lineEdit()->setCursorPosition(cursor);
}

// A white image and a zeroed map of the given size. Both or neither: when
// memory runs out for the map, the image is dropped too, so that recolouring
// never meets an image larger than its map.
void TForm1::CreatePicture(QSize size)
{
    ReleasePicture(); // before allocating, so old and new never need memory together
    // Qt's own 32-bit layout: drawn without conversion.
    fluxel::Image image = fluxel::CreateImage(size.width(), size.height(), 4);
    Map = fluxel::HeightMap(size.width(), size.height());
    Bmp = std::move(image);
    Portrait = size.width() < size.height();
    BmpView = QImage(Bmp.Bytes.data(), Bmp.Width, Bmp.Height, qsizetype(Bmp.Stride), QImage::Format_RGB32);
}

void TForm1::ReleasePicture()
{
    BmpView = QImage();
    Bmp = fluxel::Image();
    Map = fluxel::HeightMap();
}

// The factor is the absolute value of what E1 reads as; E1 then shows it.
std::int32_t TForm1::ReadFactor()
{
    const std::int32_t factor = fluxel::Absolute32(fluxel::ReadFactorText(E1->text().toStdString()));
    E1->setText(QString::number(factor));
    return factor;
}

// What the new picture is made of, so that fluxel-render can make it again.
void TForm1::RecordRecipe(std::int32_t factor, QSize size)
{
    Recipe.Seed = RandomSource.GeneratorState; // before the corner draws
    Recipe.Width = size.width();
    Recipe.Height = size.height();
    Recipe.Factor = factor;
    Recipe.Bakes.clear();
    Recipe.Ticks = 0;
}

void TForm1::ShowTimings(std::int64_t generationNanoseconds, std::int64_t totalNanoseconds, QSize size)
{
    const std::string separator = DecimalSeparator.toStdString();
    const auto milliseconds = [&](std::int64_t nanoseconds) {
        return QString::fromStdString(fluxel::FormatGeneral4(double(nanoseconds) / 1e6, separator));
    };
    setWindowTitle(QString("Fluxel %1 ms / %2 ms / %3 Pixel")
                       .arg(milliseconds(generationNanoseconds), milliseconds(totalNanoseconds))
                       .arg(std::int64_t(size.width()) * size.height()));
}

// The window's locale is the system's unless one is set on it; Qt reports
// any change of it with a LocaleChange event.
void TForm1::ReadDecimalSeparator()
{
    DecimalSeparator = locale().decimalPoint().left(1);
}

void TForm1::AskAndSavePicture()
{
    if (Map.Cells.empty())
        return;
    QFileDialog dialog(this, "Bild speichern");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter("PNG-Bilder (*.png)");
    dialog.setDefaultSuffix("png");
    dialog.selectFile("fluxel.png");
    if (dialog.exec() == QDialog::Accepted)
        SavePicture(dialog.selectedFiles().value(0));
}

// An indexed PNG of the picture, carrying as text how to make it again.
void TForm1::SavePicture(const QString& path)
{
    const std::string fileName = QFileInfo(path).fileName().toStdString();
    fluxel::WriteIndexedPng(path.toStdString(), Map, Palette, fluxel::ShownIndexTable(Recipe),
                            fluxel::RecipeTexts(Recipe, fileName));
}

void TForm1::CopyPicture()
{
    if (!BmpView.isNull())
        QGuiApplication::clipboard()->setImage(BmpView.copy()); // a copy: BmpView shares Bmp's changing memory
}
