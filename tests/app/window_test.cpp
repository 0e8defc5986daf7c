#include "window_testing.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <memory>

using namespace fluxel;
using namespace fluxel::testing_support;

class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    void renderFrom(std::uint32_t seed)
    {
        form->Random().GeneratorState = seed;
        form->D1Click();
    }
    void choosePalette(const QString& name) { form->CB1->setCurrentIndex(form->CB1->findText(name)); }
    const std::vector<std::uint8_t>& cells() const { return form->PictureMap().Cells; }

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
    }
    void cleanup() { form.reset(); }

    void startsWithAFirestrmPictureAndItsCaption()
    {
        QCOMPARE(form->CB1->currentText(), "firestrm");
        QCOMPARE(form->CB1->currentIndex(), 9);
        QCOMPARE(form->E1->text(), "1");
        QCOMPARE(form->PaintBox1->size(), QSize(600, 588));
        QVERIFY2(QRegularExpression("^Fluxel \\S+ ms / \\S+ ms / 352800 Pixel$").match(form->windowTitle()).hasMatch(),
                 qPrintable(form->windowTitle()));
        QVERIFY(std::find(cells().begin(), cells().end(), 0) == cells().end());
        QCOMPARE(ShownPicture(*form), ExpectedPicture(form->PictureMap(), StoredPalette("firestrm")));
    }

    void readsTheFactorAndWritesItBack_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("factor");
        QTest::newRow("blanks and sign") << "  -7" << "7" << 7;
        QTest::newRow("zero") << "0" << "0" << 0;
        QTest::newRow("no digits") << "abc" << "0" << 0;
        QTest::newRow("hexadecimal") << "$1F" << "31" << 31;
        QTest::newRow("stops at a letter") << "12abc" << "12" << 12;
        QTest::newRow("incomplete, sign dropped") << "-5x" << "5" << 5;
        QTest::newRow("empty") << "" << "0" << 0;
        QTest::newRow("two's complement") << "2147483648" << "-2147483648" << INT_MIN;
    }
    void readsTheFactorAndWritesItBack()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, factor);
        form->E1->setText(typed);
        renderFrom(4242);
        QCOMPARE(form->E1->text(), shown);
        QCOMPARE(cells(), GeneratedMap(600, 588, factor, 4242).Cells);
    }

    void paletteChoiceRecoloursTheSameMap()
    {
        renderFrom(99);
        const HeightMap map = form->PictureMap();
        const std::uint32_t state = form->Random().GeneratorState;
        const QString caption = form->windowTitle();
        choosePalette("grey");
        QCOMPARE(cells(), map.Cells);
        QCOMPARE(form->Random().GeneratorState, state);
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(ShownPicture(*form), ExpectedPicture(map, StoredPalette("grey")));
    }

    void typedPaletteNamesSelectOnlyWholeNames()
    {
        renderFrom(5);
        QLineEdit* field = form->CB1->lineEdit();
        form->CB1->clearEditText();
        QTest::keyClicks(field, "WOOD");
        QCOMPARE(form->CB1->currentIndex(), form->CB1->findText("wood"));
        QCOMPARE(form->CB1->currentText(), "WOOD");
        QCOMPARE(ShownPicture(*form), ExpectedPicture(form->PictureMap(), StoredPalette("wood")));

        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(form->CB1->currentIndex(), -1);
        QCOMPARE(form->CB1->currentText(), "WOO");
        QCOMPARE(form->CB1->count(), 39);
        QCOMPARE(form->LoadedPalette(), StoredPalette("wood"));
        QCOMPARE(ShownPicture(*form), ExpectedPicture(form->PictureMap(), StoredPalette("wood")));
    }

    void eachRenderContinuesTheRandomSequence()
    {
        renderFrom(1234);
        const std::vector<std::uint8_t> first = cells();
        const std::uint32_t stateAfterFirst = form->Random().GeneratorState;
        form->D1Click();
        QVERIFY(cells() != first);
        QCOMPARE(cells(), GeneratedMap(600, 588, 1, stateAfterFirst).Cells);
    }

    void resizeRendersAtTheNewSize_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::newRow("landscape") << QSize(300, 200);
        QTest::newRow("portrait") << QSize(200, 300);
    }
    void resizeRendersAtTheNewSize()
    {
        QFETCH(QSize, area);
        form->Random().GeneratorState = 77;
        form->resize(area.width(), area.height() + 56);
        QCOMPARE(form->PaintBox1->size(), area);
        const HeightMap expected = GeneratedMap(area.width(), area.height(), 1, 77);
        QCOMPARE(QSize(form->PictureMap().Width, form->PictureMap().Height), area);
        QCOMPARE(cells(), expected.Cells);
        QCOMPARE(ShownPicture(*form), ExpectedPicture(expected, StoredPalette("firestrm")));
        QVERIFY(form->windowTitle().endsWith(QString(" ms / %1 Pixel").arg(area.width() * area.height())));
    }

    void pictureAreaWithoutHeightDrawsNothing()
    {
        MessageBoxAnswerer noFailureShown;
        form->resize(500, 30);
        QCOMPARE(form->PaintBox1->size(), QSize(500, 588)); // shorter than the strip: the height stays

        const QString caption = form->windowTitle();
        form->resize(600, 56);
        QCOMPARE(form->PaintBox1->height(), 0);
        QVERIFY(cells().empty());
        QCOMPARE(form->windowTitle(), caption);
        form->D1Click();
        QCOMPARE(form->windowTitle(), caption);

        form->resize(600, 100);
        QCOMPARE(QSize(form->PictureMap().Width, form->PictureMap().Height), QSize(600, 44));
        QVERIFY(form->windowTitle().endsWith(" ms / 26400 Pixel"));
        QCOMPARE(noFailureShown.Text, QString());
    }

    void reactivationChangesNothing()
    {
        const std::vector<std::uint8_t> map = cells();
        const std::uint32_t state = form->Random().GeneratorState;
        const QString caption = form->windowTitle();
        choosePalette("grey");
        form->CB1->setEditText("zebra-ish"); // no entry selected: a reload would fail to keep grey
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(form.get(), &activation);
        form->hide();
        form->show();
        QCOMPARE(cells(), map);
        QCOMPARE(form->Random().GeneratorState, state);
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(form->CB1->currentText(), "zebra-ish");
        QCOMPARE(form->LoadedPalette(), StoredPalette("grey"));
    }

    void captionUsesTheLocaleDecimalSeparator()
    {
        const struct {
            QLocale locale;
            QChar separator, other;
        } cases[] = {{QLocale(QLocale::German, QLocale::Germany), ',', '.'}, {QLocale::c(), '.', ','}};
        form->resize(40, 56 + 20); // a small picture: timings well below a millisecond
        for (const auto& c : cases) {
            form->setLocale(c.locale);
            form->D1Click();
            const QString timings = form->windowTitle().section(" / ", 0, 1);
            QVERIFY2(timings.contains(c.separator) && !timings.contains(c.other), qPrintable(timings));
        }
    }

    void savedPictureCarriesTheCommandThatMakesItAgain()
    {
        form->E1->setText("3");
        choosePalette("wood");
        renderFrom(31337);
        QTemporaryDir directory;
        const QString saved = directory.filePath("bild.png");
        form->SavePicture(saved);

        const RgbPicture picture = ReadPng(saved.toStdString());
        QCOMPARE(picture.Texts.at("Seed"), "31337");
        QCOMPARE(picture.Texts.at("Factor"), "3");
        QCOMPARE(picture.Texts.at("Size"), "600x588");
        QCOMPARE(picture.Texts.at("Palette"), "wood");
        QCOMPARE(AsImage(picture), ShownPicture(*form));

        QCOMPARE(Words(picture.Texts.at("Command")).back(), "bild.png");
        QCOMPARE(RemadeFromItsCommand(picture, directory.filePath("again.png").toStdString()).Rgb, picture.Rgb);
    }

    void copyShortcutPutsThePictureOnTheClipboard()
    {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Button1->setFocus();
        QTest::keyClick(form->Button1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), ShownPicture(*form));
    }

    void closingReleasesThePicture()
    {
        form->close();
        QVERIFY(cells().empty());
        QCOMPARE(form->PictureImage().Bytes.size(), 0u);
    }

    void iconIsAnOrangeShapeOnTransparency()
    {
        const QImage icon(":/fluxel.png");
        QCOMPARE(icon.size(), QSize(64, 64));
        for (QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
            QCOMPARE(qAlpha(icon.pixel(corner)), 0);
        const QRgb centre = icon.pixel(32, 32);
        QCOMPARE(qAlpha(centre), 255);
        QVERIFY(qRed(centre) > qGreen(centre) && qGreen(centre) > qBlue(centre));
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
