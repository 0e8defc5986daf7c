#pragma once

#include <QObject>

#include <string>

class ControlStrip;
class PictureState;
class QWidget;

// The palette commands beyond the list's own choice: "Zufallspalette",
// "Palette bearbeiten …", and the list entries the palettes they make (and
// any palette there and back) get when they first appear. Whatever they
// change, the window shows on paletteChanged().
class PaletteCommands : public QObject {
    Q_OBJECT

public:
    PaletteCommands(QWidget* window, PictureState& picture, ControlStrip& strip);

    // Built-in palettes and palette files are in the list already; a made
    // one, or any palette there and back, gets an entry here.
    void list(const std::string& name, bool mirrored);
    void makeRandomPalette();
    // The editor starts from the palette shown: a gradient's own stops, any
    // other palette's approximated by a handful. Each change shows on the
    // picture; "Abbrechen" brings back the colours it started from.
    void editPalette();

signals:
    void paletteChanged();

private:
    QWidget* window_;
    PictureState& picture_;
    ControlStrip& strip_;
};
