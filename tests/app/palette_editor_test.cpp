/*
 * Drives the palette editor dialog and the palette list of a shown main window through Qt Test.
 * Edits on the gradient bar must recolour the picture at once, Abbrechen must bring back the
 * palette loaded before, and OK must list the gradient under a new name. Saving must record that
 * name, and reopening must restore it. Helpers build a window with a fixed generator state so
 * pictures compare exactly, open the editor through its picture command, and answer colour dialogs
 * from the event loop. Several tests use a bare PaletteEditor or GradientBar on a black-to-white
 * gradient to check mouse, key and selection behaviour without a window.
 */
#include "window_testing.h"

#include "gimp_palette.h"
#include "gradient_bar.h"
#include "made_palettes.h"
#include "palette_editor.h"
#include "palette_swatch.h"
#include "rotation.h"
#include "translations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace fluxel;
using namespace fluxel::testing_support;

namespace {

// Two stops, black at 0 and white at 255. The tests below expect the bar to show grey p at
// position p wherever no stop lies between.
std::vector<GradientStop> BlackToWhite()
{
    return {{0, {0, 0, 0}}, {255, {255, 255, 255}}};
}

// Turns a gradient position into a widget point: on the handle row, 4 pixels above the bar's
// bottom edge, or at y 10 in the colour strip. The tests press on handles to drag, double-click or
// right-click a stop, and click in the strip to add one.
QPoint BarPoint(const GradientBar& bar, int position, bool onHandle)
{
    return {bar.xOf(position), onHandle ? bar.height() - 4 : 10};
}

// Answers the next colour dialog with the colour, as a user picks one.
void PickColourInTheNextDialog(const QColor& colour)
{
    // The timer fires only once control is back in an event loop, such as the one a modal dialog
    // runs. So the call is made before the event that opens the dialog.
    QTimer::singleShot(0, [colour] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QColorDialog*>(widget); dialog && dialog->isVisible()) {
                dialog->setCurrentColor(colour);
                dialog->accept();
                return;
            }
        // No visible colour dialog yet, so it tries again on the next turn of the event loop. This
        // repeats with no limit until one appears.
        PickColourInTheNextDialog(colour);
    });
}

} // namespace

// Each private slot is one Qt Test case. The temporary directory holds the pictures and palettes
// saved, and it is removed along with the test object.
class PaletteEditorTest : public QObject {
    Q_OBJECT

    QTemporaryDir directory;

    // Sets the generator state to 77 before the first render, so each window made here starts from
    // the same state. qFatal ends the whole run if the window never appears, since no test could
    // go on without it.
    static std::unique_ptr<MainWindow> ShownWindow()
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was never exposed");
        window->resize(240, 120 + kControlStripHeight);
        window->randomSource().GeneratorState = 77;
        window->render();
        return window;
    }

    // Opens the editor the way a user does, through the picture command with its German menu text.
    // The window must then own the editor as a visible child; if several editors were children,
    // findChild would return only one of them.
    static PaletteEditor* OpenEditor(MainWindow& window)
    {
        PictureCommand(window, "Palette bearbeiten …")->trigger();
        auto* editor = window.findChild<PaletteEditor*>();
        if (!editor || !editor->isVisible())
            qFatal("no palette editor came");
        return editor;
    }

    // The saved picture's record makes it again with fluxel-render, and
    // the picture reopens in another window as it was.
    void checkSavedAndReopened(MainWindow& window, const QString& name)
    {
        const QString path = directory.filePath(name);
        window.savePicture(path);
        const RgbPicture saved = ReadPng(path.toStdString());
        // The saved pixels must equal what the window shows, not merely a fresh render.
        QCOMPARE(AsImage(saved), ShownPicture(window));
        // The remade picture is always written to the same path, wieder.png, inside the temporary
        // directory.
        QCOMPARE(AsImage(RemadeFromItsCommand(saved, directory.filePath("wieder.png").toStdString())),
                 ShownPicture(window));
        // A second fresh window must take the picture, the list name and the colours from the
        // saved file alone.
        auto reopened = ShownWindow();
        reopened->openPicture(path);
        QCOMPARE(ShownPicture(*reopened), ShownPicture(window));
        // Both the name and the colours are checked, so a gradient or random palette must come
        // back under the same list entry, not just as the same colours.
        QCOMPARE(PaletteBox(*reopened)->currentText(), PaletteBox(window)->currentText());
        QCOMPARE(reopened->loadedPalette(), window.loadedPalette());
    }

private slots:
    // The editor starts from stops near the palette shown, shows each edit
    // on the picture, and "Abbrechen" brings the colours back.
    void editsShowOnThePictureUntilCancelled()
    {
        auto window = ShownWindow();
        const QImage before = ShownPicture(*window);
        PaletteEditor* editor = OpenEditor(*window);
        // The starting stops must equal what ApproximatingStops gives for the stored firestrm
        // palette, which is the one a fresh window shows.
        QCOMPARE(editor->stops(), ApproximatingStops(StoredPalette("firestrm")));
        // recolourStop reports true when it changed the first stop.
        QVERIFY(editor->bar()->recolourStop(0, Qt::green));
        // Before any accept, the window already renders with the editor's shownPalette, compared
        // against a render computed from the height map.
        QCOMPARE(ShownPicture(*window), ExpectedPicture(window->heightMap(), editor->shownPalette()));
        // Rejecting must restore the exact pixels taken before the editor opened, leave the
        // colours as firestrm, and add no list entry.
        editor->reject();
        QCOMPARE(ShownPicture(*window), before);
        QCOMPARE(window->loadedPalette(), StoredPalette("firestrm"));
        QCOMPARE(PaletteBox(*window)->currentText(), "firestrm");
    }

    // "OK" lists the gradient as "Verlauf 1" and selects it; a saved
    // picture records it, there and back, and opens in it again.
    void anAcceptedGradientIsListedRecordedAndReopened()
    {
        auto window = ShownWindow();
        PaletteEditor* editor = OpenEditor(*window);
        // Three stops set directly. Their positions and colours are the ones the saved record must
        // spell out in hex below.
        editor->bar()->setStops({{0, {0, 0, 64}}, {90, {255, 128, 0}}, {255, {255, 255, 255}}});
        editor->findChild<QCheckBox*>("mirrorBox")->setChecked(true);
        // Computed before accept, while the editor still holds these stops and the mirror choice.
        const Palette shown = Mirrored(GradientPalette(editor->stops()));
        editor->accept();
        // The first gradient accepted in a window gets the name Verlauf 1.
        QCOMPARE(PaletteBox(*window)->currentText(), "Verlauf 1");
        QCOMPARE(window->loadedPalette(), shown);
        QCOMPARE(ShownPicture(*window), ExpectedPicture(window->heightMap(), shown));
        checkSavedAndReopened(*window, "verlauf.png");
        const RgbPicture saved = ReadPng(directory.filePath("verlauf.png").toStdString());
        // The record keeps the stops, not the 256 colours: position=#RRGGBB pairs, with 64 written
        // as 40 and 128 as 80 in hex. The mirror choice goes separately under Mirror.
        QCOMPARE(saved.Texts.at("Palette"), "gradient:0=#000040,90=#FF8000,255=#FFFFFF");
        QCOMPARE(saved.Texts.at("Mirror"), "there and back");
        // As a palette file it keeps the colours shown, under its title.
        window->savePalette(directory.filePath("verlauf.gpl"));
        // The .gpl holds the mirrored colours as shown, and its Name line carries the list title
        // rather than the file name.
        QCOMPARE(ReadGimpPalette(directory.filePath("verlauf.gpl").toStdString()), shown);
        QVERIFY(ReadFile(directory.filePath("verlauf.gpl").toStdString()).starts_with("GIMP Palette\nName: Verlauf 1\n"));

        // Edited again, it starts from its own stops.
        editor = OpenEditor(*window);
        // Reopened, the editor must give back the three recorded stops and the mirror flag, not
        // stops fitted to the mirrored colours.
        QCOMPARE(editor->stops(), ParseGradientStops("0=#000040,90=#FF8000,255=#FFFFFF"));
        QVERIFY(editor->mirrored());
        editor->reject();
    }

    // Edits made while the colours rotate must show at the next tick. After two advances, the
    // picture must be the edited palette read through the index table cycled by 2. Accepting
    // afterwards still lists the gradient as Verlauf 1.
    void editsShowWhileTheColoursRotate()
    {
        auto window = ShownWindow();
        window->startRotation();
        window->advanceRotation();
        PaletteEditor* editor = OpenEditor(*window);
        QVERIFY(editor->bar()->recolourStop(0, Qt::blue));
        window->advanceRotation();
        QCOMPARE(ShownPicture(*window),
                 ExpectedPicture(window->heightMap(), editor->shownPalette(), CycledIndexTable(2)));
        editor->accept();
        window->stopRotation();
        QCOMPARE(PaletteBox(*window)->currentText(), "Verlauf 1");
    }

    // Each entry of the list carries a strip of its colours, first entry
    // left, last right; the closed box a small one only beside a name it
    // leaves whole.
    void theListShowsEachPalettesColours()
    {
        auto window = ShownWindow();
        QComboBox* box = PaletteBox(*window);
        for (int i = 0; i < box->count(); ++i) {
            const Palette colours = StoredPalette(box->itemText(i).toStdString());
            const QImage swatch = box->itemData(i, PaletteSwatchDelegate::SwatchRole).value<QImage>();
            QVERIFY(!swatch.isNull());
            // Bytes 3..5 of a palette are colour 1, which the strip must show at its top-left
            // pixel. Bytes 765..767 are colour 255, shown at the bottom-right; colour 0 is not in
            // the strip.
            QCOMPARE(swatch.pixel(0, 0), qRgb(colours[3], colours[4], colours[5]));
            QCOMPARE(swatch.pixel(swatch.width() - 1, swatch.height() - 1), qRgb(colours[765], colours[766], colours[767]));
            box->setCurrentIndex(i);
            // With each entry selected, its name must fit the closed box's line edit, measured in
            // that edit's own font. The failing name is printed.
            QVERIFY2(box->lineEdit()->fontMetrics().horizontalAdvance(box->itemText(i)) < box->lineEdit()->width(),
                     qPrintable(box->itemText(i)));
        }
        QVERIFY(!box->itemIcon(box->findText("rgb")).isNull());
        // The box has a fixed size of 92 by 21, so the fit checked above depends on this width.
        QCOMPARE(box->size(), QSize(92, 21));
    }

    // The list name must be random: followed by a number, and the colours must be RandomPalette of
    // that number, so the name alone remakes them. mid(7) skips the seven characters of random:.
    void aRandomPaletteIsMadeFromTheClockAndListedByItsNumber()
    {
        auto window = ShownWindow();
        PictureCommand(*window, "Zufallspalette")->trigger();
        const QString name = PaletteBox(*window)->currentText();
        QVERIFY2(name.startsWith("random:"), qPrintable(name));
        QCOMPARE(window->loadedPalette(), RandomPalette(name.mid(7).toUInt()));
        QCOMPARE(ShownPicture(*window), ExpectedPicture(window->heightMap(), window->loadedPalette()));
        checkSavedAndReopened(*window, "zufall.png");
    }

    // Stops added by a click, dragged, recoloured in the colour dialog and
    // removed, each change shown at once.
    void theMouseAddsMovesRecoloursAndRemovesStops()
    {
        // A bare editor with no window, made 600 pixels wide so the 256 positions spread across
        // the bar.
        PaletteEditor editor(BlackToWhite(), false);
        editor.resize(600, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        GradientBar& bar = *editor.bar();
        // Counts paletteEdited emissions. Each one carries the palette as its first argument.
        QSignalSpy edits(&editor, &PaletteEditor::paletteEdited);

        // A click in the strip at position 100 adds a stop between the two ends, coloured with
        // grey 100, and must emit exactly one edit.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, BarPoint(bar, 100, false));
        QCOMPARE(bar.stops().size(), 3u);
        QCOMPARE(bar.stops()[1], (GradientStop{100, {100, 100, 100}})); // the colour the bar showed there
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.last().at(0).value<Palette>(), editor.shownPalette());

        // Press on the new stop's handle, drag it to 180 and release; the stop must follow to 180.
        QTest::mousePress(&bar, Qt::LeftButton, {}, BarPoint(bar, 100, true));
        QTest::mouseMove(&bar, BarPoint(bar, 180, true));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, BarPoint(bar, 180, true));
        QCOMPARE(bar.stops()[1].Position, 180);
        // Nor past a neighbour, nor an end at all.
        QVERIFY(bar.moveStop(1, 300));
        QCOMPARE(bar.stops()[1].Position, 254);
        QVERIFY(!bar.moveStop(0, 5));
        QVERIFY(!bar.moveStop(2, 5));

        // Armed before the double-click, because the dialog opens while that double-click is being
        // handled.
        PickColourInTheNextDialog(QColor(255, 0, 0));
        QTest::mouseDClick(&bar, Qt::LeftButton, {}, BarPoint(bar, 254, true));
        QCOMPARE(bar.stops()[1].Colour, (std::array<std::uint8_t, 3>{255, 0, 0}));
        QCOMPARE(editor.shownPalette(), GradientPalette(bar.stops()));

        auto* remove = editor.findChild<QPushButton*>("removeButton");
        QVERIFY(remove->isEnabled());
        // A right-click on the handle removes the stop, and the selection falls to an end. An end
        // cannot be removed, so Remove turns disabled and Delete changes nothing.
        QTest::mouseClick(&bar, Qt::RightButton, {}, BarPoint(bar, 254, true));
        QCOMPARE(bar.stops(), BlackToWhite());
        QVERIFY(!remove->isEnabled()); // the end selected now stays
        QTest::keyClick(&bar, Qt::Key_Delete);
        QCOMPARE(bar.stops(), BlackToWhite());

        // And by the keys.
        QTest::keyClick(&bar, Qt::Key_Insert);
        QCOMPARE(bar.stops()[1], (GradientStop{127, {127, 127, 127}}));
        // Right moves the selected stop by 1 and Shift+Right by 10, so the stop goes from 127 to
        // 127 + 1 + 10 = 138.
        QTest::keyClick(&bar, Qt::Key_Right);
        QTest::keyClick(&bar, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(bar.stops()[1].Position, 138);
        // Up selects the stop before, index 0. Down goes back to the middle stop, which Space then
        // recolours through the dialog.
        QTest::keyClick(&bar, Qt::Key_Up);
        QCOMPARE(bar.selectedStop(), 0);
        QTest::keyClick(&bar, Qt::Key_Down);
        PickColourInTheNextDialog(QColor(0, 0, 255));
        QTest::keyClick(&bar, Qt::Key_Space);
        QCOMPARE(bar.stops()[1].Colour, (std::array<std::uint8_t, 3>{0, 0, 255}));
        // Delete removes the middle stop, leaving just the two ends.
        QTest::keyClick(&bar, Qt::Key_Delete);
        QCOMPARE(bar.stops(), BlackToWhite());
    }

    // A stop added is the one selected, also where the stops had to move
    // to make room for it.
    void anAddedStopIsSelected()
    {
        // A bare bar with no dialog. The loop adds 25 stops at 10, 20, … 250, and each must be
        // accepted.
        GradientBar bar;
        bar.setStops(BlackToWhite());
        for (int position = 10; position < 255; position += 10) {
            QVERIFY(bar.addStop(position));
            // selectedStop is an index into stops() and must point at the stop holding the
            // position just asked for.
            QCOMPARE(bar.stops()[std::size_t(bar.selectedStop())].Position, position);
        }
    }

    // Checking the mirror box alone must emit one edit, carrying the mirrored gradient palette.
    void thereAndBackIsShownAsChosen()
    {
        PaletteEditor editor(BlackToWhite(), false);
        QSignalSpy edits(&editor, &PaletteEditor::paletteEdited);
        editor.findChild<QCheckBox*>("mirrorBox")->setChecked(true);
        QVERIFY(editor.mirrored());
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.last().at(0).value<Palette>(), Mirrored(GradientPalette(BlackToWhite())));
    }

    void okAcceptsAndAbbrechenRejects()
    {
        // Each button is clicked in its own fresh editor. The German labels come from the
        // translations installed in main.
        for (const auto button : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
            PaletteEditor editor(BlackToWhite(), false);
            editor.show();
            QPushButton* pushed = editor.findChild<QDialogButtonBox*>()->button(button);
            QCOMPARE(pushed->text(), button == QDialogButtonBox::Ok ? "OK" : "Abbrechen");
            QTest::mouseClick(pushed, Qt::LeftButton);
            QCOMPARE(editor.result(), button == QDialogButtonBox::Ok ? QDialog::Accepted : QDialog::Rejected);
        }
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The German Qt translations must be in place before any dialog is built, so standard buttons
    // read OK and Abbrechen.
    InstallGermanQtTranslations(application);
    PaletteEditorTest test;
    // qExec runs each private slot of the test object in order and returns a nonzero count of
    // failures.
    return QTest::qExec(&test, argc, argv);
}

#include "palette_editor_test.moc"
