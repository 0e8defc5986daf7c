// The window on the user's theme, on Qt's xcb platform, which reads a
// desktop's colours: the light default, and Breeze Dark as a KDE desktop
// gives it to Qt. Every text must read on what it stands on, and the
// picture area's empty parts and the strip take the colours the theme
// calls for, also when the theme changes while the window is open.
//   theme_window_test [--light | --kde-dark] [Qt Test options]
#include "window_testing.h"

#include "recipe.h"
#include "record_texts.h"
#include "image_files.h"
#include "window_look.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace fluxel;
using namespace fluxel::testing_support;

namespace {

// Breeze Dark's colours as Plasma 5 writes them into kdeglobals; the
// foregrounds are the same for windows, views (fields, lists) and buttons.
QByteArray BreezeDarkKdeglobals()
{
    const QByteArray foregrounds = "ForegroundActive=61,174,233\n"
                                   "ForegroundInactive=189,195,199\n"
                                   "ForegroundLink=41,128,185\n"
                                   "ForegroundNegative=218,68,83\n"
                                   "ForegroundNeutral=246,116,0\n"
                                   "ForegroundNormal=239,240,241\n"
                                   "ForegroundPositive=39,174,96\n"
                                   "ForegroundVisited=127,140,141\n";
    QByteArray text = "[General]\nColorScheme=BreezeDark\n";
    const char* const groups[][3] = {
        {"Window", "49,54,59", "49,54,59"}, {"View", "35,38,41", "49,54,59"}, {"Button", "49,54,59", "77,77,77"}};
    for (const auto& [group, normal, alternate] : groups)
        text += QByteArray("\n[Colors:") + group + "]\nBackgroundAlternate=" + alternate +
                "\nBackgroundNormal=" + normal + "\n" + foregrounds;
    return text + "\n[Colors:Selection]\nBackgroundAlternate=29,153,243\nBackgroundNormal=61,174,233\n"
                  "ForegroundNormal=239,240,241\n"
                  "\n[Colors:Tooltip]\nBackgroundNormal=49,54,59\nForegroundNormal=239,240,241\n";
}
const QColor kBreezeDarkWindow(49, 54, 59);

// Breeze Dark by hand, for a theme change while the window is open.
QPalette HandMadeDarkPalette()
{
    QPalette dark(QColor(49, 54, 59));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(239, 240, 241));
    dark.setColor(QPalette::Base, QColor(35, 38, 41));
    return dark;
}

// The text's colour and the one it stands on, of a control as its palette
// has them while the window is active.
struct TextOnBackground {
    QString Name;
    QColor Text, Background;
};

QList<TextOnBackground> TextsOf(const MainWindow& window)
{
    QList<TextOnBackground> texts;
    const auto add = [&](const QWidget* control, const QString& name, QPalette::ColorRole text,
                         QPalette::ColorRole background) {
        texts.append({name, control->palette().color(QPalette::Active, text),
                      control->palette().color(QPalette::Active, background)});
    };
    for (const QLabel* label : window.findChildren<QLabel*>())
        add(label, label->text(), QPalette::WindowText, QPalette::Window); // on the strip, which shows through
    for (const QLineEdit* field : window.findChildren<QLineEdit*>())
        add(field, field->parent()->objectName() + "/" + field->objectName(), QPalette::Text, QPalette::Base);
    add(PaletteBox(window), "paletteBox", QPalette::Text, QPalette::Base);
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        add(button, button->text(), QPalette::ButtonText, QPalette::Button);
    return texts;
}

// The shown pixel at a point of the widget, as the X server has it.
QColor ShownColour(QWidget* widget, QPoint point)
{
    const QPoint inWindow = widget->mapTo(widget->window(), point);
    return widget->screen()->grabWindow(widget->window()->winId(), inWindow.x(), inWindow.y(), 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

class ThemeWindowTest : public QObject {
    Q_OBJECT

    const bool kdeDark_;
    std::unique_ptr<MainWindow> window;
    QTemporaryDir directory;

public:
    explicit ThemeWindowTest(bool kdeDark) : kdeDark_(kdeDark) {}

private:
    ControlStrip* strip() const { return window->findChild<ControlStrip*>(); }

    // The look for a dark theme of that window colour, or the window's own.
    void checkLook(bool dark, const QColor& themeWindow)
    {
        const QList<TextOnBackground> texts = TextsOf(*window);
        QVERIFY(texts.size() >= 6);
        for (const TextOnBackground& text : texts) {
            const double contrast = ContrastRatio(text.Text, text.Background);
            QVERIFY2(contrast >= kReadableContrast, qPrintable(QString("%1: %2 on %3, %4:1")
                                                                   .arg(text.Name, text.Text.name(),
                                                                        text.Background.name())
                                                                   .arg(contrast)));
        }
        const QColor background = dark ? themeWindow : QColor(Qt::white);
        QCOMPARE(strip()->palette().color(QPalette::Window), dark ? themeWindow : QColor(240, 240, 240));
        QCOMPARE(PictureArea(*window)->palette().color(QPalette::Window), background);
        QCOMPARE(window->palette().color(QPalette::Window), background);
        if (!dark)
            for (const char* name : {"factorEdit", "paletteBox"})
                QCOMPARE(window->findChild<QWidget*>(name)->palette().color(QPalette::Active, QPalette::Text),
                         QColor(Qt::black));
    }

private slots:
    void init()
    {
        window = ShownMainWindow();
        QVERIFY(window);
    }
    void cleanup()
    {
        window.reset();
        QApplication::setPalette(QPalette()); // back to the theme's
    }

    // WCAG's figures, on which the checks below rest.
    void contrastIsMeasuredAsWcagMeasuresIt_data()
    {
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either way") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same") << QColor(49, 54, 59) << QColor(49, 54, 59) << 1.0;
        QTest::newRow("#777 on white, just below") << QColor(119, 119, 119) << QColor(Qt::white) << 4.478;
        QTest::newRow("#767676 on white, just above") << QColor(118, 118, 118) << QColor(Qt::white) << 4.542;
        QTest::newRow("white on light grey") << QColor(239, 240, 241) << QColor(240, 240, 240) << 1.0;
    }
    void contrastIsMeasuredAsWcagMeasuresIt()
    {
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(ContrastRatio(first, second) - ratio) < 0.005, qPrintable(QString::number(ContrastRatio(first, second))));
    }

    // The theme Qt read is the one this run asked for: else the checks
    // below would prove nothing.
    void theThemeIsTheOneAskedFor()
    {
        QCOMPARE(IsDarkTheme(QApplication::palette()), kdeDark_);
        if (kdeDark_)
            QCOMPARE(QApplication::palette().color(QPalette::Window), kBreezeDarkWindow);
    }

    void everyTextReadsOnItsBackground()
    {
        checkLook(kdeDark_, kBreezeDarkWindow);
    }

    // Beside a small picture the area shows the window's background, on
    // screen as the X server has it; the strip shows its own.
    void theEmptyPartsShowTheBackground()
    {
        PictureRecipe recipe;
        recipe.Width = 120;
        recipe.Height = 80;
        recipe.Seed = 31;
        const HeightMap map = GeneratedMap(recipe.Width, recipe.Height, recipe.Factor, recipe.Seed);
        const QString path = directory.filePath("klein.png");
        WriteIndexedPng(path.toStdString(), map, StoredPalette(recipe.PaletteName), StaticIndexTable(),
                        RecipeTexts(recipe, "klein.png"));
        MessageBoxAnswerer noFailureShown;
        window->openPicture(path);
        QCOMPARE(noFailureShown.Text, QString());
        QTRY_COMPARE(window->heightMap().Width, 120);
        QVERIFY(PictureArea(*window)->width() > 200);
        const QColor background = kdeDark_ ? kBreezeDarkWindow : QColor(Qt::white);
        QTRY_COMPARE(ShownColour(PictureArea(*window), QPoint(PictureArea(*window)->width() - 5, 40)), background);
        QCOMPARE(ShownColour(strip(), QPoint(2, 2)), kdeDark_ ? kBreezeDarkWindow : QColor(240, 240, 240));
    }

    // A theme changed while the window is open: to the other kind and back.
    void followsAThemeChangedWhileOpen()
    {
        const QPalette other = kdeDark_ ? window->style()->standardPalette() : HandMadeDarkPalette();
        QApplication::setPalette(other);
        QApplication::processEvents(); // Qt posts the news to the windows
        checkLook(!kdeDark_, other.color(QPalette::Window));
        QTRY_COMPARE(ShownColour(strip(), QPoint(2, 2)), strip()->palette().color(QPalette::Window));
        QApplication::setPalette(QPalette());
        QApplication::processEvents();
        checkLook(kdeDark_, kBreezeDarkWindow);
    }
};

// Qt reads the theme once, as it starts: the environment comes first, a
// configuration folder of the test's own, so that the user's settings
// (qt6ct, a desktop's) play no part.
int main(int argc, char* argv[])
{
    const bool kdeDark = argc > 1 && std::strcmp(argv[1], "--kde-dark") == 0;
    if (kdeDark || (argc > 1 && std::strcmp(argv[1], "--light") == 0)) {
        --argc;
        for (int i = 1; i < argc; ++i)
            argv[i] = argv[i + 1];
    }
    const QTemporaryDir config;
    if (!config.isValid())
        qFatal("no folder for the configuration");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path()));
    for (const char* setting : {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "DESKTOP_SESSION", "KDEHOME"})
        qunsetenv(setting);
    if (kdeDark) {
        QFile kdeglobals(config.filePath("kdeglobals"));
        if (!kdeglobals.open(QIODevice::WriteOnly) || kdeglobals.write(BreezeDarkKdeglobals()) < 0)
            qFatal("kdeglobals not written");
        kdeglobals.close();
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("KDE_SESSION_VERSION", "5");
    } else {
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("KDE_SESSION_VERSION");
    }
    QApplication application(argc, argv);
    ThemeWindowTest test(kdeDark);
    return QTest::qExec(&test, argc, argv);
}

#include "theme_window_test.moc"
