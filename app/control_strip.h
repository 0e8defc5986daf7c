#pragma once

#include <QPointer>
#include <QWidget>

#include "palettes.h"

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct WindowLook;

// The strip's height below the picture area.
inline constexpr int kControlStripHeight = 56;

// The buttons' texts; each ampersand makes the key that presses its button
// (Alt+D, Alt+F, Alt+S).
inline constexpr char kRenderButtonText[] = "&Darstellung";
inline constexpr char kRotationButtonText[] = "&Farbrotation";
inline constexpr char kStopButtonText[] = "&Stop";

// The strip of controls below the picture: the factor field, the palette
// list, whose text field takes typed names too, and the two buttons. At the
// window's design width the controls sit in one row at their designed
// places; narrower, the buttons move to a second row. Below minimumWidth()
// a control would be cut. The controls carry object names, so tests can
// find them.
class ControlStrip : public QWidget {
    Q_OBJECT

public:
    explicit ControlStrip(QWidget* parent = nullptr);

    // The strip's background and the colours of its labels' and fields'
    // texts.
    void setLook(const WindowLook& look);

    // The narrowest strip that shows every control whole.
    static int narrowestWidth();

    // The factor: the absolute value of what the field reads as, which the
    // field then shows.
    std::int32_t readFactor();
    void showFactor(std::int32_t factor);
    // The palette entry selected, empty when the typed text names none: a
    // built-in or made palette's name, or a palette file's path; and
    // whether it runs there and back.
    QString selectedPalette() const;
    bool selectedPaletteMirrored() const;
    // Selects a palette's entry, by that name or path, without reporting it
    // as the user's choice; the entry that runs there and back, where
    // mirrored and the list has one.
    void selectPalette(const QString& name, bool mirrored = false);
    // An entry for a palette file, shown by its file name, unless the list
    // has one for that path already.
    void addPaletteFile(const QString& path, const fluxel::Palette& colours);
    // An entry for any palette under its title, with a swatch of the
    // colours it shows, unless the list has one for it already.
    void addPalette(const QString& name, const QString& title, bool mirrored, const fluxel::Palette& shown);

    // While a picture is rendered, "Darstellung" and the palette list are
    // disabled; the focus comes back to where it was.
    void setRendering(bool rendering);
    // While the colours rotate, the palette list is disabled and the
    // rotation button reads "Stop".
    void setRotating(bool rotating);

signals:
    void renderRequested();
    void rotationToggled();
    void paletteChosen();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    void selectEntryMatchingText();
    int entryOf(const QString& name, bool mirrored) const;
    void showNameFromItsStart();

    QLabel* factorLabel;
    QLineEdit* factorEdit;
    QLabel* paletteLabel;
    QComboBox* paletteBox;
    QPushButton* renderButton;
    QPushButton* rotationButton;
    QPointer<QWidget> focusBeforeRendering_;
};
