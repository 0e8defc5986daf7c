#include "control_strip.h"

#include "number_text.h"
#include "palette_swatch.h"
#include "palettes.h"
#include "picture_defaults.h"
#include "window_look.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// The controls' places in the strip, in the order factor label, factor
// field, palette label, palette list, render button, rotation button: at
// the design width in one row, narrower in two, packed so that the
// narrowest strip is as narrow as the controls allow.
const QRect kOneRow[] = {{16, 21, 42, 16}, {72, 18, 60, 22},  {142, 21, 73, 14},
                         {228, 18, 92, 21}, {336, 15, 121, 25}, {472, 15, 121, 25}};
const QRect kTwoRows[] = {{8, 6, 42, 16},   {54, 3, 60, 22},   {122, 7, 73, 14},
                          {200, 3, 92, 21}, {8, 29, 121, 25}, {137, 29, 121, 25}};
constexpr int kMargin = 8;
constexpr int kPaletteRowHeight = 13;
constexpr int kMirroredRole = Qt::UserRole + 1; // beside the name in Qt::UserRole
// The closed box shows a swatch of this size left of the name where both fit.
constexpr QSize kClosedSwatchSize(14, 9);

QFont DesignFont(int pixelHeight)
{
    QFont font("Verdana");
    font.setPixelSize(pixelHeight);
    return font;
}

// A text's colour while its control is enabled; disabled, it keeps the
// theme's, so that it looks disabled on every theme.
void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

// The text field a key goes to: a line edit, or the one inside an editable
// combo box, which takes the focus for it.
QLineEdit* TextFieldOf(QObject* object)
{
    if (auto* box = qobject_cast<QComboBox*>(object))
        return box->lineEdit();
    return qobject_cast<QLineEdit*>(object);
}

} // namespace

ControlStrip::ControlStrip(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);

    factorLabel = new QLabel("Faktor", this);

    factorEdit = new QLineEdit(QString::number(fluxel::kDefaultFactor), this);
    factorEdit->setObjectName("factorEdit");
    factorEdit->setFont(DesignFont(12));
    factorEdit->setToolTip("Rauheit der Wolke: 0 ergibt eine glatte, größere Werte eine rauere Wolke.\n"
                           "Eine ganze Zahl, auch hexadezimal ($1F oder 0x1F); das Vorzeichen zählt nicht.\n"
                           "Die Eingabetaste zeichnet ein neues Bild.");

    paletteLabel = new QLabel("Farbpalette", this);
    paletteLabel->setFont(DesignFont(12));

    paletteBox = new QComboBox(this);
    paletteBox->setObjectName("paletteBox");
    paletteBox->setFont(DesignFont(11));
    paletteBox->setEditable(true);
    paletteBox->setInsertPolicy(QComboBox::NoInsert);
    paletteBox->setCompleter(nullptr); // a typed name selects its entry only when complete
    paletteBox->setMaxVisibleItems(12);
    paletteBox->setItemDelegate(new PaletteSwatchDelegate(paletteBox)); // one that honours the row height below
    paletteBox->setIconSize(kClosedSwatchSize);
    for (const std::string& name : fluxel::PaletteNames()) {
        fluxel::Palette colours{};
        fluxel::LoadStoredPalette(colours, name);
        const QString title = QString::fromStdString(name);
        addPalette(title, title, false, colours);
    }
    paletteBox->setCurrentIndex(-1);
    paletteBox->setEditText(QString::fromLatin1(fluxel::kDefaultPalette.data(), qsizetype(fluxel::kDefaultPalette.size())));
    paletteBox->setToolTip("Die Farben des Bildes: einer der Namen der Liste, auch getippt,\n"
                           "in beliebiger Groß- und Kleinschreibung. Die Wahl färbt das Bild neu.\n"
                           "Eigene Paletten (GIMP, .gpl) lädt „Palette laden …“ im Menü des Bildes.");

    renderButton = new QPushButton(kRenderButtonText, this);
    renderButton->setObjectName("renderButton");
    renderButton->setToolTip("Zeichnet ein neues Wolkenbild mit dem Faktor und der Farbpalette (Alt+D).\n"
                             "Während einer Farbrotation hält es sie nur an.");

    rotationButton = new QPushButton(kRotationButtonText, this);
    rotationButton->setObjectName("rotationButton");
    rotationButton->setToolTip("Lässt die Farben durch das Bild wandern, bis „Stop“ sie anhält (Alt+F, dann Alt+S).");

    setTabOrder(factorEdit, paletteBox);
    setTabOrder(paletteBox, renderButton);
    setTabOrder(renderButton, rotationButton);
    factorEdit->setFocus();
    factorEdit->installEventFilter(this);
    paletteBox->installEventFilter(this);

    connect(paletteBox, &QComboBox::editTextChanged, this, [this] {
        if (!paletteBox->isEnabled())
            return;
        selectEntryMatchingText();
        emit paletteChosen();
    });
    connect(paletteBox, &QComboBox::activated, this, &ControlStrip::showNameFromItsStart);
    connect(factorEdit, &QLineEdit::returnPressed, this, &ControlStrip::renderRequested);
    connect(renderButton, &QPushButton::clicked, this, &ControlStrip::renderRequested);
    connect(rotationButton, &QPushButton::clicked, this, &ControlStrip::rotationToggled);
}

void ControlStrip::setLook(const WindowLook& look)
{
    QPalette background = palette();
    background.setColor(QPalette::Window, look.StripBackground);
    setPalette(background);
    SetTextColour(factorLabel, QPalette::WindowText, look.LabelText);
    SetTextColour(paletteLabel, QPalette::WindowText, look.SmallLabelText);
    SetTextColour(factorEdit, QPalette::Text, look.FieldText);
    SetTextColour(paletteBox, QPalette::Text, look.FieldText);
}

int ControlStrip::narrowestWidth()
{
    int right = 0;
    for (const QRect& place : kTwoRows)
        right = std::max(right, place.right() + 1);
    return right + kMargin;
}

std::int32_t ControlStrip::readFactor()
{
    const std::int32_t factor = fluxel::Absolute32(fluxel::ReadFactorText(factorEdit->text().toStdString()));
    showFactor(factor);
    return factor;
}

void ControlStrip::showFactor(std::int32_t factor)
{
    factorEdit->setText(QString::number(factor));
}

// A palette file's entry carries its path as data.
QString ControlStrip::selectedPalette() const
{
    const int selected = paletteBox->currentIndex();
    if (selected < 0)
        return {};
    return paletteBox->itemData(selected).toString();
}

bool ControlStrip::selectedPaletteMirrored() const
{
    const int selected = paletteBox->currentIndex();
    return selected >= 0 && paletteBox->itemData(selected, kMirroredRole).toBool();
}

int ControlStrip::entryOf(const QString& name, bool mirrored) const
{
    for (int i = 0; i < paletteBox->count(); ++i)
        if (paletteBox->itemData(i).toString() == name && paletteBox->itemData(i, kMirroredRole).toBool() == mirrored)
            return i;
    return -1;
}

void ControlStrip::selectPalette(const QString& name, bool mirrored)
{
    const QSignalBlocker noChoice(paletteBox);
    const int entry = entryOf(name, mirrored);
    paletteBox->setCurrentIndex(entry >= 0 ? entry : entryOf(name, false));
    showNameFromItsStart();
}

// A name longer than the closed box (random:N) shows its beginning.
void ControlStrip::showNameFromItsStart()
{
    paletteBox->lineEdit()->setCursorPosition(0);
}

void ControlStrip::addPaletteFile(const QString& path, const fluxel::Palette& colours)
{
    addPalette(path, QFileInfo(path).fileName(), false, colours);
}

void ControlStrip::addPalette(const QString& name, const QString& title, bool mirrored, const fluxel::Palette& shown)
{
    if (entryOf(name, mirrored) >= 0)
        return;
    const int entry = paletteBox->count();
    // The closed box keeps its designed size: a swatch only beside a name
    // it leaves whole.
    QStyleOptionComboBox closed;
    closed.initFrom(paletteBox);
    closed.rect = QRect(QPoint(), kOneRow[3].size());
    closed.editable = true;
    const int room =
        paletteBox->style()->subControlRect(QStyle::CC_ComboBox, &closed, QStyle::SC_ComboBoxEditField, paletteBox).width();
    const bool swatchFits =
        QFontMetrics(paletteBox->font()).horizontalAdvance(title) + kClosedSwatchSize.width() + 6 <= room;
    const QImage swatch = PaletteSwatch(shown, kClosedSwatchSize.width(), kClosedSwatchSize.height());
    paletteBox->addItem(swatchFits ? QIcon(QPixmap::fromImage(swatch)) : QIcon(), title, name);
    paletteBox->setItemData(entry, mirrored, kMirroredRole);
    paletteBox->setItemData(entry, PaletteSwatch(shown, PaletteSwatchDelegate::SwatchWidth, kPaletteRowHeight - 4),
                            PaletteSwatchDelegate::SwatchRole);
    paletteBox->setItemData(entry, QSize(0, kPaletteRowHeight), Qt::SizeHintRole);
    // The open list grows to show every name whole beside its strip.
    const int rowWidth = QFontMetrics(paletteBox->font()).horizontalAdvance(title) + PaletteSwatchDelegate::SwatchWidth +
                         paletteBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
    paletteBox->view()->setMinimumWidth(std::max(paletteBox->view()->minimumWidth(), rowWidth));
}

// Qt moves the focus away from a control that is disabled; it comes back
// when the render ends, however it ends.
void ControlStrip::setRendering(bool rendering)
{
    if (rendering)
        focusBeforeRendering_ = window()->focusWidget();
    renderButton->setEnabled(!rendering);
    paletteBox->setEnabled(!rendering);
    if (!rendering && focusBeforeRendering_ && focusBeforeRendering_->isEnabled() &&
        focusBeforeRendering_->isVisible())
        focusBeforeRendering_->setFocus();
}

void ControlStrip::setRotating(bool rotating)
{
    paletteBox->setEnabled(!rotating);
    rotationButton->setText(rotating ? kStopButtonText : kRotationButtonText);
}

void ControlStrip::resizeEvent(QResizeEvent*)
{
    arrange();
}

void ControlStrip::arrange()
{
    QWidget* controls[] = {factorLabel, factorEdit, paletteLabel, paletteBox, renderButton, rotationButton};
    const QRect* places = width() < fluxel::kDesignPictureWidth ? kTwoRows : kOneRow;
    for (int i = 0; i < 6; ++i)
        controls[i]->setGeometry(places[i]);
}

// A typed text that names a palette, in any letter case, selects its entry;
// any other text leaves none selected. The text stays as typed.
void ControlStrip::selectEntryMatchingText()
{
    const QString typed = paletteBox->currentText();
    const int match = paletteBox->findText(typed, Qt::MatchFixedString);
    if (match == paletteBox->currentIndex())
        return;
    const QSignalBlocker noChoice(paletteBox);
    const int cursor = paletteBox->lineEdit()->cursorPosition();
    paletteBox->setCurrentIndex(match);
    paletteBox->setEditText(typed);
    paletteBox->lineEdit()->setCursorPosition(cursor);
}

// A text field takes Ctrl+C for itself; unless it has text selected, the
// picture is copied instead.
bool ControlStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const QLineEdit* field = TextFieldOf(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (field && key->matches(QKeySequence::Copy) && !field->hasSelectedText()) {
            event->ignore();
            return true;
        }
        // Ctrl+Left and Ctrl+Right step the colours, not the cursor: the
        // fields' short texts need no jumps from word to word.
        if (field && (key->matches(QKeySequence::MoveToPreviousWord) || key->matches(QKeySequence::MoveToNextWord))) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
