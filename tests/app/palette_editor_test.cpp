#include "window_testing.h"

#include "gradient_bar.h"
#include "made_palettes.h"
#include "palette_editor.h"
#include "translations.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace fluxel;

namespace {

std::vector<GradientStop> BlackToWhite()
{
    return {{0, {0, 0, 0}}, {255, {255, 255, 255}}};
}

QPoint BarPoint(const GradientBar& bar, int position, bool onHandle)
{
    return {bar.xOf(position), onHandle ? bar.height() - 4 : 10};
}

// Answers the next colour dialog with the colour, as a user picks one.
void PickColourInTheNextDialog(const QColor& colour)
{
    QTimer::singleShot(0, [colour] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QColorDialog*>(widget); dialog && dialog->isVisible()) {
                dialog->setCurrentColor(colour);
                dialog->accept();
                return;
            }
        PickColourInTheNextDialog(colour);
    });
}

} // namespace

class PaletteEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Stops added by a click, dragged, recoloured in the colour dialog and
    // removed, each change shown at once.
    void theMouseAddsMovesRecoloursAndRemovesStops()
    {
        PaletteEditor editor(BlackToWhite(), false);
        editor.resize(600, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        GradientBar& bar = *editor.bar();
        QSignalSpy edits(&editor, &PaletteEditor::paletteEdited);

        QTest::mouseClick(&bar, Qt::LeftButton, {}, BarPoint(bar, 100, false));
        QCOMPARE(bar.stops().size(), 3u);
        QCOMPARE(bar.stops()[1], (GradientStop{100, {100, 100, 100}})); // the colour the bar showed there
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.last().at(0).value<Palette>(), editor.shownPalette());

        QTest::mousePress(&bar, Qt::LeftButton, {}, BarPoint(bar, 100, true));
        QTest::mouseMove(&bar, BarPoint(bar, 180, true));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, BarPoint(bar, 180, true));
        QCOMPARE(bar.stops()[1].Position, 180);
        // Nor past a neighbour, nor an end at all.
        QVERIFY(bar.moveStop(1, 300));
        QCOMPARE(bar.stops()[1].Position, 254);
        QVERIFY(!bar.moveStop(0, 5));
        QVERIFY(!bar.moveStop(2, 5));

        PickColourInTheNextDialog(QColor(255, 0, 0));
        QTest::mouseDClick(&bar, Qt::LeftButton, {}, BarPoint(bar, 254, true));
        QCOMPARE(bar.stops()[1].Colour, (std::array<std::uint8_t, 3>{255, 0, 0}));
        QCOMPARE(editor.shownPalette(), GradientPalette(bar.stops()));

        auto* remove = editor.findChild<QPushButton*>("removeButton");
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(&bar, Qt::RightButton, {}, BarPoint(bar, 254, true));
        QCOMPARE(bar.stops(), BlackToWhite());
        QVERIFY(!remove->isEnabled()); // the end selected now stays
        QTest::keyClick(&bar, Qt::Key_Delete);
        QCOMPARE(bar.stops(), BlackToWhite());

        bar.addStop(50);
        QTest::keyClick(&bar, Qt::Key_Right);
        QCOMPARE(bar.stops()[1].Position, 51);
        QTest::keyClick(&bar, Qt::Key_Delete);
        QCOMPARE(bar.stops(), BlackToWhite());
    }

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
    InstallGermanQtTranslations(application);
    PaletteEditorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "palette_editor_test.moc"
