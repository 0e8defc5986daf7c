#include "animation_saver.h"

#include "html_page.h"
#include "image_files.h"
#include "video_loop.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <cstring>
#include <new>

std::optional<AnimationSaver::Format> AnimationSaver::FormatOf(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == "html")
        return Format::Html;
    if (extension == "mp4")
        return Format::Mp4;
    if (extension == "webm")
        return Format::WebM;
    return std::nullopt;
}

QString AnimationSaver::SizeProblem(Format format, int width, int height)
{
    if (format == Format::Html) {
        if (width <= fluxel::kMaxHtmlSide && height <= fluxel::kMaxHtmlSide)
            return {};
        return QString("Browser zeigen Bilder mit höchstens %1 Pixeln je Seite.").arg(fluxel::kMaxHtmlSide);
    }
    try {
        fluxel::CheckVideoSize(format == Format::Mp4 ? fluxel::VideoFormat::Mp4 : fluxel::VideoFormat::WebM, width,
                               height);
        return {};
    } catch (const fluxel::VideoError&) {
        return QString("Ein Bild von %1 × %2 Pixeln ist für dieses Videoformat zu groß.").arg(width).arg(height);
    }
}

AnimationSaver::AnimationSaver(QWidget* window, const QString& path, Format format, const fluxel::HeightMap& shownMap,
                               const fluxel::Palette& palette, const fluxel::PictureRecipe& shown)
    : QObject(window), window_(window), path_(path), format_(format), map_(shownMap), palette_(palette),
      recipe_(shown),
      progress_(new QProgressDialog(QString("„%1“ wird gespeichert …").arg(QFileInfo(path).fileName()), "Abbrechen",
                                    0, fluxel::kLoopFrames, window))
{
    progress_->setWindowTitle("Animation speichern");
    progress_->setWindowModality(Qt::NonModal);
    progress_->setMinimumDuration(300);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
        if (progress_->wasCanceled())
            cancelled_ = true;
        else
            progress_->setValue(framesDone_);
    });
    poll->start(50);
}

AnimationSaver::~AnimationSaver()
{
    cancelled_ = true;
    if (worker_.joinable())
        worker_.join();
    delete progress_;
}

void AnimationSaver::start()
{
    worker_ = std::thread([this] {
        save();
        QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    });
}

// On the worker thread; the messages are read on the window's thread after
// it has ended.
void AnimationSaver::save()
{
    const std::string path = QFile::encodeName(path_).toStdString();
    try {
        if (format_ == Format::Html) {
            fluxel::WriteHtmlPage(path, map_, palette_, recipe_);
            written_ = true;
            return;
        }
        const auto progress = [this](int done, int) {
            framesDone_ = done;
            return !cancelled_;
        };
        written_ = fluxel::EncodeLoop(map_, palette_, recipe_.Ticks, path,
                                      format_ == Format::Mp4 ? fluxel::VideoFormat::Mp4 : fluxel::VideoFormat::WebM,
                                      progress);
    } catch (const fluxel::FileWriteError& failure) {
        failure_ = failure.errorCode() != 0 ? QString::fromLocal8Bit(std::strerror(failure.errorCode()))
                                            : "Die Daten ließen sich nicht schreiben.";
    } catch (const std::bad_alloc&) {
        failure_ = "Dafür reicht der Arbeitsspeicher nicht.";
    } catch (const std::exception&) {
        failure_ = "Der Videocodierer meldete einen Fehler.";
    }
}

void AnimationSaver::finish()
{
    worker_.join();
    progress_->hide();
    if (!failure_.isEmpty() && window_)
        QMessageBox::critical(window_, QApplication::applicationName(),
                              QString("Die Animation konnte nicht als „%1“ gespeichert werden:\n%2")
                                  .arg(QFileInfo(path_).fileName(), failure_));
    emit finished(written_);
    deleteLater();
}
