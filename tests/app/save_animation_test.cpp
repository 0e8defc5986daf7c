#include "window_testing.h"

#include "animation_saver.h"
#include "recipe.h"
#include "record_texts.h"
#include "video_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace fluxel;
using namespace fluxel::testing_support;

class SaveAnimationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    QTemporaryDir directory;

    // Saves the loop and waits until the saver is done; whether it wrote.
    bool saveAndWait(const QString& path)
    {
        AnimationSaver* saver = window->saveAnimation(path);
        if (!saver)
            return false;
        QSignalSpy finished(saver, &AnimationSaver::finished);
        if (!finished.wait(60000))
            return false;
        return finished.front().front().toBool();
    }

    // What a fluxel-render command line, run in the file's folder, writes there.
    QByteArray renderedBy(const std::string& commandLine, const QString& path)
    {
        std::vector<std::string> command = Words(commandLine);
        command.erase(command.begin());
        const QString before = QDir::currentPath();
        QDir::setCurrent(QFileInfo(path).absolutePath());
        std::ostringstream out, err;
        if (RunRenderCommand(command, out, err) != 0)
            qWarning("fluxel-render failed: %s", err.str().c_str());
        QDir::setCurrent(before);
        return QByteArray::fromStdString(ReadFile(path.toStdString()));
    }

    // What the command recorded for the picture on screen writes.
    QByteArray renderedByTheCommand(const QString& path)
    {
        return renderedBy(RenderCommandLine(window->shownRecipe(), QFileInfo(path).fileName().toStdString()), path);
    }

    // Saves the file and reads it, leaving none.
    QByteArray saved(const QString& path)
    {
        if (!saveAndWait(path))
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        file.remove();
        return bytes;
    }

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(64, 48 + kControlStripHeight);
        window->startRotation();
        for (int tick = 0; tick < 5; ++tick)
            window->advanceRotation();
        window->stopRotation();
    }
    void cleanup() { window.reset(); }

    // Without its video module, a video save names the module it looked
    // for, in the one message box. The first test here: once loaded, the
    // module stays loaded for the run.
    void aMissingVideoModuleIsNamed()
    {
        const auto restore = qScopeGuard([] { LoadVideoModuleFrom(FLUXEL_VIDEO_MODULE_BUILT); });
        const QString missing = directory.filePath("fehlt/fluxel-video.so");
        LoadVideoModuleFrom(QFile::encodeName(missing).toStdString());
        AnimationSaver* saver = window->saveAnimation(directory.filePath("ohne.webm"));
        QVERIFY(saver);
        QSignalSpy finished(saver, &AnimationSaver::finished);
        MessageBoxAnswerer answerer;
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.front().front().toBool(), false);
        QVERIFY2(answerer.Text.startsWith("Die Animation konnte nicht als „ohne.webm“ gespeichert werden:\n"),
                 qPrintable(answerer.Text));
        QVERIFY2(answerer.Text.contains(missing), qPrintable(answerer.Text));
        QVERIFY(!QFile::exists(directory.filePath("ohne.webm")));
    }

    // The window's loop of a stopped rotation is the one its recorded
    // command makes, byte for byte.
    void savesTheLoopTheCommandMakes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("web page") << "schleife.html";
        QTest::newRow("MP4") << "schleife.MP4";
        QTest::newRow("WebM") << "schleife.webm";
    }
    void savesTheLoopTheCommandMakes()
    {
        QFETCH(QString, name);
        const QString path = directory.filePath(name);
        QVERIFY(saveAndWait(path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        saved.close();
        QVERIFY(QFile::remove(path));
        QVERIFY(!bytes.isEmpty());
        // The file's name alone is recorded, as in a saved PNG: its folder is nobody else's business.
        QVERIFY(!bytes.contains(QFile::encodeName(directory.path())));
        QCOMPARE(renderedByTheCommand(path), bytes);
    }

    // A page saved after Ctrl+R, and after Ctrl++, plays as the rotation
    // ran, which its command says; a video stays the forward loop, and a
    // picture's record has no speed, which fluxel-render would refuse.
    void aPagePlaysAtTheRotationsSpeedAndDirection()
    {
        const QString page = directory.filePath("zurueck.html");
        const QString video = directory.filePath("zurueck.webm");
        const QByteArray forwards = saved(page);
        PictureCommand(*window, "Farbrotation rückwärts")->trigger();
        for (const char* speed : {"-50", "-100"}) {
            if (QByteArray(speed) == "-100")
                PictureCommand(*window, "Schneller")->trigger();
            const QByteArray bytes = saved(page);
            QVERIFY(bytes != forwards);
            const std::string command = fluxel::testing_support::PageCommand(bytes.toStdString());
            QVERIFY2(command.ends_with(std::string(" --speed ") + speed + " zurueck.html"), command.c_str());
            QCOMPARE(renderedBy(command, page), bytes);
        }
        QCOMPARE(saved(video), renderedByTheCommand(video));
        const QString picture = directory.filePath("zurueck.png");
        window->savePicture(picture);
        const std::string recorded = ReadPng(picture.toStdString()).Texts.at("Command");
        QVERIFY2(recorded.ends_with(" zurueck.png") && recorded.find("--speed") == std::string::npos, recorded.c_str());
    }

    void cancellingLeavesNothing()
    {
        window->resize(600, 400 + kControlStripHeight);
        const QTemporaryDir empty;
        const QString path = empty.filePath("abgebrochen.webm");
        AnimationSaver* saver = window->saveAnimation(path);
        QVERIFY(saver);
        QSignalSpy finished(saver, &AnimationSaver::finished);
        window->findChild<QProgressDialog*>()->cancel();
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.front().front().toBool(), false);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
    }

    // A failure shows its reason in one message box, and no progress
    // dialog comes up over it however long it is read.
    void aFailedSaveShowsOnlyTheReason()
    {
        window->resize(600, 400 + kControlStripHeight);
        const QString path = directory.filePath("fehlt/schleife.webm");
        AnimationSaver* saver = window->saveAnimation(path);
        QVERIFY(saver);
        QSignalSpy finished(saver, &AnimationSaver::finished);
        bool progressShownOverTheMessage = false;
        MessageBoxAnswerer answerer(QMessageBox::NoButton, 600, [&] {
            QTimer::singleShot(500, [&] {
                for (const QProgressDialog* progress : window->findChildren<QProgressDialog*>())
                    progressShownOverTheMessage |= progress->isVisible();
            });
        });
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.front().front().toBool(), false);
        QCOMPARE(answerer.Text, "Die Animation konnte nicht als „schleife.webm“ gespeichert werden:\n" +
                                    QString::fromLocal8Bit(std::strerror(ENOENT)));
        QVERIFY(!progressShownOverTheMessage);
    }

    // Closing while a loop is saved asks first; "No" keeps the save going,
    // "Yes" cancels it and leaves no file.
    void closingDuringASaveAsksFirst_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("keep saving") << QMessageBox::No;
        QTest::newRow("cancel and close") << QMessageBox::Yes;
    }
    void closingDuringASaveAsksFirst()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        window->resize(600, 400 + kControlStripHeight);
        const QTemporaryDir folder;
        const QString path = folder.filePath("schleife.webm");
        AnimationSaver* saver = window->saveAnimation(path);
        QVERIFY(saver);
        QSignalSpy finished(saver, &AnimationSaver::finished);
        {
            MessageBoxAnswerer answerer(answer);
            QCOMPARE(window->close(), answer == QMessageBox::Yes);
            QCOMPARE(answerer.Text, "„schleife.webm“ wird noch gespeichert. Abbrechen und beenden?");
        }
        QCOMPARE(window->isVisible(), answer == QMessageBox::No);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.front().front().toBool(), answer == QMessageBox::No);
        QCOMPARE(QFile::exists(path), answer == QMessageBox::No);
    }

    void refusesOtherExtensions()
    {
        MessageBoxAnswerer answerer;
        QVERIFY(!window->saveAnimation(directory.filePath("schleife.gif")));
        QCOMPARE(answerer.Text,
                 "„schleife.gif“ wurde nicht gespeichert: Animationen werden als .html, .mp4 oder .webm gespeichert.");
    }
};

QTEST_MAIN(SaveAnimationTest)
#include "save_animation_test.moc"
