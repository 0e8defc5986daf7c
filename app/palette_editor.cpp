/*
 * Builds the editor's layout around a GradientBar. Each change of the stops or of the mirror box
 * runs through showChange, which refreshes the remove button and emits the palette as shown. OK
 * and Cancel only close the dialog with accept or reject; the caller's handlers decide what is
 * kept.
 */
#include "palette_editor.h"

#include "gradient_bar.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PaletteEditor::PaletteEditor(std::vector<fluxel::GradientStop> stops, bool mirrored, QWidget* parent)
    : QDialog(parent), bar_(new GradientBar(this)), mirrorBox_(new QCheckBox("&hin und zurück", this)),
      colourButton_(new QPushButton("F&arbe …", this)), removeButton_(new QPushButton("Punkt &entfernen", this))
{
    setWindowTitle("Palette bearbeiten");
    bar_->setStops(std::move(stops));
    mirrorBox_->setChecked(mirrored);
    mirrorBox_->setObjectName("mirrorBox");
    mirrorBox_->setToolTip("Die Farben laufen hin und wieder zurück, so dass die Farbrotation ohne Sprung weiterläuft.");
    colourButton_->setObjectName("colourButton");
    removeButton_->setObjectName("removeButton");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* hint = new QLabel("Klicken (oder Einfg) setzt einen Punkt, Ziehen (oder ←/→) verschiebt ihn, "
                            "ein Doppelklick (oder die Leertaste) wählt seine Farbe.",
                            this);
    hint->setWordWrap(true);
    auto* stopRow = new QHBoxLayout;
    stopRow->addWidget(colourButton_);
    stopRow->addWidget(removeButton_);
    stopRow->addStretch();
    stopRow->addWidget(mirrorBox_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(bar_);
    layout->addLayout(stopRow);
    layout->addWidget(buttons);
    // Focus starts on the bar, so the keyboard commands the hint names work at once.
    bar_->setFocus();

    connect(bar_, &GradientBar::stopsChanged, this, &PaletteEditor::showChange);
    connect(bar_, &GradientBar::selectionChanged, this, &PaletteEditor::enableStopButtons);
    connect(mirrorBox_, &QCheckBox::toggled, this, &PaletteEditor::showChange);
    // Both buttons act on the bar's selected stop; enableStopButtons keeps removal off for the end
    // stops.
    connect(colourButton_, &QPushButton::clicked, this, [this] { bar_->askForColour(bar_->selectedStop()); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { bar_->removeStop(bar_->selectedStop()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This emit runs inside the constructor, before the caller can connect to the dialog, so here
    // it only sets the buttons' state.
    showChange();
}

const std::vector<fluxel::GradientStop>& PaletteEditor::stops() const
{
    return bar_->stops();
}

bool PaletteEditor::mirrored() const
{
    return mirrorBox_->isChecked();
}

fluxel::Palette PaletteEditor::shownPalette() const
{
    const fluxel::Palette gradient = fluxel::GradientPalette(stops());
    // The mirror box is read each time, so toggling it changes the emitted palette without
    // touching the stops.
    return mirrored() ? fluxel::Mirrored(gradient) : gradient;
}

void PaletteEditor::showChange()
{
    enableStopButtons();
    emit paletteEdited(shownPalette());
}

// The stops at either end stay.
void PaletteEditor::enableStopButtons()
{
    const int selected = bar_->selectedStop();
    // With four stops (indices 0 to 3), only 1 and 2 enable removal; with two stops none does, and
    // any selection below 1 disables it.
    removeButton_->setEnabled(selected > 0 && selected < int(stops().size()) - 1);
}
