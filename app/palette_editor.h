#pragma once

#include "made_palettes.h"

#include <QDialog>

#include <vector>

class GradientBar;
class QCheckBox;
class QPushButton;

// "Palette bearbeiten …": a gradient of stops the user adds, drags,
// recolours and removes, optionally run there and back, shown on the
// picture while it is edited. The caller keeps or restores the palette on
// accept() and reject().
class PaletteEditor : public QDialog {
    Q_OBJECT

public:
    PaletteEditor(std::vector<fluxel::GradientStop> stops, bool mirrored, QWidget* parent = nullptr);

    const std::vector<fluxel::GradientStop>& stops() const;
    bool mirrored() const;
    // The colours as the picture shows them: the gradient, there and back
    // where chosen.
    fluxel::Palette shownPalette() const;

    GradientBar* bar() const { return bar_; }

signals:
    void paletteEdited(const fluxel::Palette& shown);

private:
    void showChange();
    void enableStopButtons();

    GradientBar* bar_;
    QCheckBox* mirrorBox_;
    QPushButton* colourButton_;
    QPushButton* removeButton_;
};
