/*
 * Saves an animation away from the window's thread. start() builds a non-modal progress dialog and
 * hands save() to Qt's thread pool through a QFutureWatcher: the watcher's progress signal drives
 * the dialog, and its finished signal calls finish(). save() reads only the copies of the map,
 * palette and recipe that the constructor took. It writes a web page or a video loop and turns
 * each kind of failure into German text in an Outcome. finish() either turns the dialog into a
 * closable report or removes it, shows any failure in a message box, emits finished() and deletes
 * the object.
 */
#include "animation_saver.h"

#include "html_page.h"
#include "image_files.h"
#include "video_loop.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <new>

QString AnimationSaver::sizeProblem(fluxel::OutputFormat format, int width, int height)
{
    // A page has a fixed limit per side; video sizes are judged by the video module, which reports
    // a size it refuses by throwing VideoError.
    if (format == fluxel::OutputFormat::Html) {
        if (width <= fluxel::kMaxHtmlSide && height <= fluxel::kMaxHtmlSide)
            return {};
        return QString("Browser zeigen Bilder mit höchstens %1 Pixeln je Seite.").arg(fluxel::kMaxHtmlSide);
    }
    try {
        fluxel::CheckVideoSize(fluxel::VideoFormatOf(format), width, height);
        return {};
    } catch (const fluxel::VideoError&) {
        return QString("Ein Bild von %1 × %2 Pixeln ist für dieses Videoformat zu groß.").arg(width).arg(height);
    }
}

AnimationSaver::AnimationSaver(QWidget* window, const QString& path, fluxel::OutputFormat format,
                               const fluxel::HeightMap& shownMap,
                               const fluxel::Palette& palette, const fluxel::PictureRecipe& shown, int pageSpeed)
    : QObject(window), window_(window), path_(path), format_(format), map_(shownMap), palette_(palette),
      recipe_(shown), pageSpeed_(pageSpeed)
{
    // The watcher lives on this object's thread, so finish() runs on the window's thread and not
    // on the pool's.
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, &AnimationSaver::finish);
}

AnimationSaver::~AnimationSaver()
{
    // Disconnecting first keeps finish() from running while the object is being destroyed. Waiting
    // keeps the pool thread from reading members after they are gone.
    watcher_.disconnect(this);
    watcher_.cancel();
    watcher_.waitForFinished();
}

QString AnimationSaver::fileName() const
{
    return QFileInfo(path_).fileName();
}

void AnimationSaver::start()
{
    // The range matches the one save() gives the promise, so frame counts map straight onto the
    // bar. A page reports no progress and stays at 0 until finish().
    progress_ = new QProgressDialog(QString("„%1“ wird gespeichert …").arg(fileName()), "Abbrechen", 0,
                                    fluxel::kLoopFrames, window_);
    progress_->setWindowTitle("Animation speichern");
    // Wide enough for the title, with the percentage in German style.
    progress_->setMinimumWidth(360);
    auto* bar = new QProgressBar(progress_);
    bar->setFormat("%p %");
    progress_->setBar(bar);
    progress_->setWindowModality(Qt::NonModal);
    // A save quicker than 300 ms never shows the dialog on its own; finish() shows it when a file
    // was written.
    progress_->setMinimumDuration(300);
    // Reaching the maximum must neither hide nor reset the dialog, because finish() decides what
    // becomes of it.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, &AnimationSaver::cancel);
    // With the dialog as context, this connection ends when the dialog is deleted.
    connect(&watcher_, &QFutureWatcher<Outcome>::progressValueChanged, progress_, [this](int framesDone) {
        if (progress_->wasCanceled()) // also when cancelled by a call rather than the button
            cancel();
        else
            progress_->setValue(framesDone);
    });
    // The promise carries both progress and cancellation into save(). Its single result is what
    // finish() reads.
    watcher_.setFuture(QtConcurrent::run([this](QPromise<Outcome>& promise) { promise.addResult(save(promise)); }));
}

void AnimationSaver::cancel()
{
    watcher_.cancel();
}

// On a thread of the pool; the outcome is read on the window's thread.
AnimationSaver::Outcome AnimationSaver::save(QPromise<Outcome>& promise) const
{
    // The file system's local encoding, for the std::string interfaces of the writers.
    const std::string path = QFile::encodeName(path_).toStdString();
    try {
        if (format_ == fluxel::OutputFormat::Html) {
            // The name alone, as a saved PNG records it: the folder stays private.
            fluxel::WriteHtmlPage(path, map_, palette_, recipe_, pageSpeed_,
                                  QFile::encodeName(fileName()).toStdString());
            // A page is written in one call, with no progress and no way to cancel.
            return {true, {}};
        }
        promise.setProgressRange(0, fluxel::kLoopFrames);
        // Returning false asks the encoder to stop once the promise is cancelled. The total is
        // ignored because the range is already fixed.
        const auto progress = [&promise](int done, int) {
            promise.setProgressValue(done);
            return !promise.isCanceled();
        };
        // The encoder's result becomes Written with no failure text, so a false result brings no
        // message.
        return {fluxel::EncodeLoop(map_, palette_, recipe_.Ticks, path,
                                   fluxel::VideoFormatOf(format_), progress),
                {}};
    } catch (const fluxel::FileWriteError& failure) {
        // An error code of 0 carries no system reason, so a general sentence stands in its place.
        return {false, failure.errorCode() != 0 ? QString::fromLocal8Bit(std::strerror(failure.errorCode()))
                                                : "Die Daten ließen sich nicht schreiben."};
    } catch (const std::bad_alloc&) {
        return {false, "Dafür reicht der Arbeitsspeicher nicht."};
    } catch (const fluxel::VideoError& failure) {
        // The module's own words, with its path when it cannot be loaded.
        return {false, QString("Der Videocodierer meldete: %1").arg(QString::fromLocal8Bit(failure.what()))};
    } catch (const std::exception&) {
        // Caught last, after the more specific types have had their handlers.
        return {false, "Der Videocodierer meldete einen Fehler."};
    }
}

// A written file is reported in the progress dialog, which stays until it
// is closed. Otherwise the dialog goes before any message; cancelled, it
// cannot show itself later over the message.
void AnimationSaver::finish()
{
    const QFuture<Outcome> future = watcher_.future();
    // A cancelled future, or one without a result, gives the empty Outcome: not written and no
    // failure, so no message appears.
    const Outcome outcome = future.isCanceled() || future.resultCount() == 0 ? Outcome{} : future.result();
    // The dialog may already be gone together with its window.
    if (progress_) {
        // Disconnected so that the dialog's cancel below does not call cancel() on a finished
        // watcher.
        progress_->disconnect(this);
        if (outcome.Written) {
            // Fills the bar even for a page, which reported no frames.
            progress_->setValue(progress_->maximum());
            progress_->setLabelText(QString("„%1“ ist gespeichert.").arg(fileName()));
            progress_->setCancelButtonText("Schließen");
            // "Schließen" emits canceled, which now only deletes the dialog.
            connect(progress_, &QProgressDialog::canceled, progress_, &QObject::deleteLater);
            // Needed when the save ended before the minimum duration let the dialog appear.
            progress_->show();
        } else {
            // Cancelling stops the delayed show, so the dialog cannot appear over the message box.
            progress_->cancel();
            progress_->deleteLater();
        }
    }
    if (!outcome.Failure.isEmpty() && window_)
        QMessageBox::critical(window_, QApplication::applicationName(),
                              QString("Die Animation konnte nicht als „%1“ gespeichert werden:\n%2")
                                  .arg(fileName(), outcome.Failure));
    // Emitted before deleteLater(); the object lives until control returns to the event loop.
    emit finished(outcome.Written);
    deleteLater();
}
