/*
 * Adds strip entries for made or mirrored palettes, and carries out the random and edited
 * palettes. Each path updates the strip's selection and PictureState, then emits paletteChanged.
 * The editor opens without blocking, and its three signals decide the outcome: an edit previews,
 * accept commits the gradient, and reject restores the palette captured at opening.
 */
#include "palette_commands.h"

#include "control_strip.h"
#include "gimp_palette.h"
#include "made_palettes.h"
#include "palette_editor.h"
#include "picture_state.h"
#include "random.h"

#include <QFile>

PaletteCommands::PaletteCommands(QWidget* window, PictureState& picture, ControlStrip& strip)
    : QObject(window), window_(window), picture_(picture), strip_(strip)
{
}

void PaletteCommands::list(const std::string& name, bool mirrored)
{
    const bool gradient = name.starts_with(fluxel::kGradientPrefix);
    // Only a gradient, a mirrored entry, or a name NamesMadePalette accepts gets an entry; any
    // other name is already in the list.
    if (!gradient && !mirrored && !fluxel::NamesMadePalette(name))
        return;
    QString title = gradient ? QString::fromStdString(picture_.titleGradient(name, mirrored))
                             : QFile::decodeName(fluxel::PaletteTitle(name).c_str());
    if (mirrored && !gradient)
        title += " (hin und zurück)";
    fluxel::PictureRecipe shown;
    shown.PaletteName = name;
    shown.PaletteMirrored = mirrored;
    strip_.addPalette(QFile::decodeName(name.c_str()), title, mirrored,
                      fluxel::ShownPalette(shown, picture_.coloursOf(name)));
}

void PaletteCommands::makeRandomPalette()
{
    // The name is made from the milliseconds since midnight UTC. It is listed before it is
    // selected, so the strip has an entry to select.
    const std::string name = fluxel::RandomPaletteName(fluxel::MillisecondsSinceMidnightUtc());
    list(name, false);
    strip_.selectPalette(QString::fromStdString(name));
    picture_.loadPalette(name);
    emit paletteChanged();
}

void PaletteCommands::editPalette()
{
    const std::string& name = picture_.paletteName();
    auto* editor = new PaletteEditor(
        name.starts_with(fluxel::kGradientPrefix)
            ? fluxel::ParseGradientStops(std::string_view(name).substr(fluxel::kGradientPrefix.size()))
            : fluxel::ApproximatingStops(picture_.coloursOf(name)),
        picture_.paletteMirrored(), window_);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &PaletteEditor::paletteEdited, this, [this](const fluxel::Palette& shown) {
        picture_.previewPalette(shown);
        emit paletteChanged();
    });
    connect(editor, &QDialog::accepted, this, [this, editor] {
        const std::string gradient = fluxel::GradientName(editor->stops());
        list(gradient, editor->mirrored());
        strip_.selectPalette(QString::fromStdString(gradient), editor->mirrored());
        picture_.usePalette(fluxel::GradientPalette(editor->stops()), gradient, editor->mirrored());
        emit paletteChanged();
    });
    // before is copied when the editor opens, so a cancel restores the colours shown at that
    // moment, however many previews came after.
    connect(editor, &QDialog::rejected, this, [this, before = picture_.palette()] {
        picture_.previewPalette(before);
        emit paletteChanged();
    });
    editor->open();
}
