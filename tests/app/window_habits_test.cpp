// What a desktop program offers beside the picture: the commands named in
// tooltips and in an overview on F1, mnemonics on the buttons, save dialogs
// that start in a sensible folder with a new name, and the progress of an
// animation save to its end.
#include "window_testing.h"

#include "animation_saver.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QProgressBar>
#include <QProcess>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace fluxel;
using namespace fluxel::testing_support;

namespace {

// Answers the file dialogs that come up, one answer each: a path to accept,
// or an empty one to cancel; keeps the folder each started in and the name
// it proposed.
class FileDialogAnswerer {
public:
    explicit FileDialogAnswerer(QStringList answers) : answers_(std::move(answers))
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == answered_ || answers_.isEmpty())
                return;
            answered_ = dialog;
            auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
            Folders << dialog->directory().absolutePath();
            Proposed << nameField->text();
            Widths << dialog->width();
            const QString answer = answers_.takeFirst();
            if (answer.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed, as a user does: selectFile() leaves the field alone
            // once it has the keyboard focus.
            nameField->setText(answer);
            static_cast<QDialog*>(dialog)->accept(); // as the dialog's button does
        });
        poll_.start();
    }
    QStringList Folders, Proposed;
    QList<int> Widths;

private:
    QStringList answers_;
    QPointer<QFileDialog> answered_;
    QTimer poll_;
};

} // namespace

class WindowHabitsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    QAction* action(const QString& text) const { return PictureCommand(*window, text); }

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() { window.reset(); }

    // The overview lists every command of the menu with its key, one added
    // later too, and the buttons with theirs; F1 shows it.
    void commandsAreNamedWithTheirKeys()
    {
        auto* added = new QAction("Noch ein Befehl …", window.get());
        added->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        PictureArea(*window)->addAction(added);
        const QString overview = window->commandOverview();
        for (const QAction* each : PictureArea(*window)->actions()) {
            // Separators name nothing, and the strip's commands shown only
            // in full screen are named under the strip; a command without a
            // key ("Palette laden …") is named alone.
            if (each->isSeparator() || (!each->isVisible() && each->shortcut().isEmpty()))
                continue;
            const QString name = each->text().remove(" …");
            const QString line = each->shortcut().isEmpty()
                                     ? "  " + name + "\n"
                                     : QString("%1 (%2)").arg(name, each->shortcut().toString(QKeySequence::NativeText));
            QVERIFY2(overview.contains(line), qPrintable(line));
        }
        QVERIFY(overview.contains("Noch ein Befehl ("));
        QVERIFY(overview.contains("Darstellung (Alt+D)") && overview.contains("Farbrotation (Alt+F)"));
        QVERIFY(!RenderButton(*window)->toolTip().isEmpty());
        QVERIFY(!RotationButton(*window)->toolTip().isEmpty());

        QCOMPARE(ShowCommandOverview(*window).Text, window->commandOverview());
    }

    // The picture's tooltip is a short hint at the menu and at F1, not a
    // list that covers the cloud; once the user has opened either, it does
    // not come again.
    void thePicturesHintIsShortAndGoesOnceUsed_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("the menu opened") << true;
        QTest::newRow("F1 pressed") << false;
    }
    void thePicturesHintIsShortAndGoesOnceUsed()
    {
        QFETCH(bool, byMenu);
        PictureView* picture = PictureArea(*window);
        const QString hint = picture->toolTip();
        QVERIFY2(hint.count('\n') <= 1 && hint.contains("Rechtsklick") && hint.contains("F1") &&
                     !hint.contains("Bild speichern"),
                 qPrintable(hint));
        if (byMenu) {
            QTimer::singleShot(100, [] {
                if (QWidget* menu = QApplication::activePopupWidget())
                    menu->close();
            });
            const QPoint where = picture->rect().center();
            QContextMenuEvent opening(QContextMenuEvent::Mouse, where, picture->mapToGlobal(where));
            QApplication::sendEvent(picture, &opening);
        } else {
            ShowCommandOverview(*window);
        }
        QCOMPARE(picture->toolTip(), QString());
        window->render(); // nothing brings it back
        QCOMPARE(picture->toolTip(), QString());
    }

    // The manual page, as man shows it, names every command of the
    // picture's menu with its key: a new command cannot go undocumented.
    void manualNamesEveryCommandAndKey()
    {
        QProcess man;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LANG", "C.UTF-8");
        environment.insert("MANWIDTH", "200");
        man.setProcessEnvironment(environment);
        man.start("man", {"-l", FLUXEL_MANUAL});
        QVERIFY(man.waitForFinished(30000) && man.exitCode() == 0);
        const QString manual = QString::fromUtf8(man.readAllStandardOutput());
        for (const QAction* each : PictureArea(*window)->actions()) {
            if (each->isSeparator())
                continue;
            const QString name = each->text().remove(" …");
            const QString key = each->shortcut().toString(QKeySequence::PortableText);
            QVERIFY2(manual.contains(name), qPrintable(name));
            QVERIFY2(manual.contains(key), qPrintable(key));
        }
    }

    // A mnemonic presses its button as a click does, a moment later.
    void mnemonicsPressTheButtons()
    {
        const std::uint32_t state = window->randomSource().GeneratorState;
        QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
        const QSize area = PictureArea(*window)->size();
        QTRY_COMPARE(window->heightMap().Cells, GeneratedMap(area.width(), area.height(), 1, state).Cells);
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(window->isRotating());
        QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(!window->isRotating());
    }

    // Without a pictures folder a dialog starts at home. The first dialog
    // starts in the pictures folder with a new name that carries the
    // palette and seed; a refused name comes back; the next
    // dialog starts where the last save went.
    void saveDialogsStartWhereTheyShouldWithANewName()
    {
        QTemporaryDir home;
        const auto restore = qScopeGuard([home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME")] {
            qputenv("HOME", home);
            qputenv("XDG_CONFIG_HOME", config);
        });
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
        {
            FileDialogAnswerer cancelled({QString()});
            action("Bild speichern …")->trigger();
            QCOMPARE(cancelled.Folders, QStringList(home.path())); // no pictures folder yet
        }
        QVERIFY(QDir(home.path()).mkpath("Pictures") && QDir(home.path()).mkpath("anderswo"));
        const QString pictures = home.filePath("Pictures");
        window->randomSource().GeneratorState = 4711;
        window->render();
        QFile taken(pictures + "/fluxel-firestrm-4711.png");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();

        {
            FileDialogAnswerer dialogs({pictures + "/bild.jpg", home.filePath("anderswo/bild.png")});
            MessageBoxAnswerer refusal;
            action("Bild speichern …")->trigger();
            QCOMPARE(dialogs.Folders, QStringList({pictures, pictures}));
            QCOMPARE(dialogs.Proposed, QStringList({"fluxel-firestrm-4711-2.png", "bild.jpg"}));
            QCOMPARE(refusal.Text, "„bild.jpg“ wurde nicht gespeichert: Bilder werden als .png, .ppm oder .pgm "
                                   "gespeichert.");
            QVERIFY(dialogs.Widths.front() >= std::min(800, window->screen()->availableGeometry().width()));
            QVERIFY(QFile::exists(home.filePath("anderswo/bild.png")));
        }
        FileDialogAnswerer next({QString()});
        action("Animation speichern …")->trigger();
        QCOMPARE(next.Folders, QStringList(home.filePath("anderswo")));
        QCOMPARE(next.Proposed, QStringList("fluxel-firestrm-4711.html"));
    }

    // The progress in German number style; its end stays in view.
    void progressReadsInGermanStyleAndShowsTheEnd()
    {
        QTemporaryDir directory;
        AnimationSaver* saver = window->saveAnimation(directory.filePath("schleife.html"));
        auto* progress = window->findChild<QProgressDialog*>();
        auto* bar = progress->findChild<QProgressBar*>();
        bar->setRange(0, 100);
        bar->setValue(26);
        QCOMPARE(bar->text(), "26 %");
        QSignalSpy finished(saver, &AnimationSaver::finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->labelText(), "„schleife.html“ ist gespeichert.");
        QCOMPARE(bar->text(), "100 %");
    }
};

QTEST_MAIN(WindowHabitsTest)
#include "window_habits_test.moc"
