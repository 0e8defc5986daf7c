#include "picture_files.h"

#include "animation_saver.h"
#include "image_files.h"
#include "main_window.h"
#include "picture_record.h"
#include "picture_state.h"
#include "record_texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// A name that says what the picture is and that no file in the folder has yet.
QString FreshName(const QString& folder, const QString& stem, const QString& suffix)
{
    QString name = QString("%1.%2").arg(stem, suffix);
    for (int copy = 2; QFileInfo::exists(QDir(folder).filePath(name)); ++copy)
        name = QString("%1-%2.%3").arg(stem).arg(copy).arg(suffix);
    return name;
}

QString RefusedPictureText(const QString& name)
{
    return QString("„%1“ wurde nicht gespeichert: Bilder werden als .png, .ppm oder .pgm gespeichert.").arg(name);
}

QString RefusedAnimationText(const QString& name)
{
    return QString("„%1“ wurde nicht gespeichert: Animationen werden als .html, .mp4 oder .webm gespeichert.")
        .arg(name);
}

// Why a saved picture cannot be opened, in the user's language.
QString RecordFailureText(const fluxel::RecordError& failure, const QString& name)
{
    switch (failure.reason()) {
    case fluxel::RecordError::Reason::Unreadable:
        if (failure.errorCode() != 0)
            return QString("„%1“ ließ sich nicht öffnen:\n%2")
                .arg(name, QString::fromLocal8Bit(std::strerror(failure.errorCode())));
        return QString("„%1“ ist kein lesbares PNG-Bild.").arg(name);
    case fluxel::RecordError::Reason::NoRecord:
        return QString("„%1“ wurde nicht von Fluxel gespeichert. Fluxel öffnet nur Bilder, die es selbst "
                       "gespeichert hat: Nur sie verraten, wie sie entstanden.")
            .arg(name);
    case fluxel::RecordError::Reason::Invalid:
        break;
    }
    return QString("Die Angaben in „%1“, wie das Bild entstand, sind unvollständig oder ungültig.").arg(name);
}

} // namespace

PictureFiles::PictureFiles(MainWindow* window, const PictureState& picture)
    : QObject(window), window_(window), picture_(picture)
{
    waitForSize_.setSingleShot(true);
    connect(&waitForSize_, &QTimer::timeout, this, &PictureFiles::giveUpWaitingForTheRecordedSize);
}

void PictureFiles::showFailure(const QString& message)
{
    QMessageBox::critical(window_, QApplication::applicationName(), message);
}

QString PictureFiles::writeFailureText(const fluxel::FileWriteError& failure)
{
    const QString name = QFileInfo(QFile::decodeName(failure.path().c_str())).fileName();
    const QString reason = failure.errorCode() != 0 ? QString::fromLocal8Bit(std::strerror(failure.errorCode()))
                                                    : "Die Bilddaten ließen sich nicht schreiben.";
    return QString("Das Bild konnte nicht als „%1“ gespeichert werden:\n%2").arg(name, reason);
}

// The folder a save dialog starts in: the one last used in this run, else
// the user's pictures folder, else the home folder.
QString PictureFiles::startFolder() const
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    for (const QString& folder : {lastFolder_, pictures})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

// Qt's own save dialog, which speaks German wherever the program runs,
// proposing a new name that says what the picture is; a name without an
// extension gets that of the format chosen, and the dialog asks before it
// replaces a file. A name of another format is refused and the dialog
// comes again with it. Empty when cancelled.
QString PictureFiles::askForFileToSave(const QString& title, const std::vector<FileFormat>& formats,
                                       QString (*refusal)(const QString& name))
{
    const fluxel::PictureRecipe& shown = picture_.shownRecipe();
    QString folder = startFolder();
    QString name = FreshName(folder, QString("fluxel-%1-%2").arg(QString::fromStdString(shown.PaletteName)).arg(shown.Seed),
                             formats.front().Suffix);
    for (;;) {
        QFileDialog dialog(window_, title, folder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setViewMode(QFileDialog::Detail);
        QStringList filters;
        for (const FileFormat& format : formats)
            filters << format.Filter;
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(formats.front().Suffix);
        dialog.selectFile(name);
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
            for (const FileFormat& format : formats)
                if (format.Filter == filter)
                    dialog.setDefaultSuffix(format.Suffix);
        });
        // Wide enough for the columns of the detailed view.
        dialog.resize(QSize(860, 520).boundedTo(window_->screen()->availableGeometry().size()));
        if (dialog.exec() != QDialog::Accepted)
            return {};
        const QFileInfo chosen(dialog.selectedFiles().value(0));
        folder = lastFolder_ = chosen.absolutePath();
        const QString suffix = chosen.suffix().toLower();
        if (std::any_of(formats.begin(), formats.end(), [&](const FileFormat& f) { return f.Suffix == suffix; }))
            return chosen.filePath();
        showFailure(refusal(chosen.fileName()));
        name = chosen.fileName();
    }
}

void PictureFiles::askAndSavePicture()
{
    if (!picture_.hasPicture())
        return;
    const QString path = askForFileToSave("Bild speichern",
                                          {{"PNG-Bilder (*.png)", "png"},
                                           {"PPM-Bilder (*.ppm)", "ppm"},
                                           {"PGM-Höhenkarten (*.pgm)", "pgm"}},
                                          RefusedPictureText);
    if (!path.isEmpty())
        writePicture(path);
}

void PictureFiles::writePicture(const QString& path)
{
    if (!picture_.hasPicture())
        return;
    const fluxel::HeightMap& map = *picture_.shownMap();
    const QFileInfo file(path);
    const std::string target = QFile::encodeName(path).toStdString();
    const fluxel::IndexTable shownTable = fluxel::ShownIndexTable(picture_.shownRecipe());
    const QString extension = file.suffix().toLower();
    if (extension == "png")
        fluxel::WriteIndexedPng(target, map, picture_.palette(), shownTable,
                                fluxel::RecipeTexts(picture_.shownRecipe(), QFile::encodeName(file.fileName()).toStdString()));
    else if (extension == "ppm")
        fluxel::WritePpm(target, map, picture_.palette(), shownTable);
    else if (extension == "pgm")
        fluxel::WritePgm(target, map);
    else
        showFailure(RefusedPictureText(file.fileName()));
}

void PictureFiles::askAndSaveAnimation()
{
    if (!picture_.hasPicture())
        return;
    const QString path = askForFileToSave("Animation speichern",
                                          {{"Webseiten (*.html)", "html"},
                                           {"MP4-Videos (*.mp4)", "mp4"},
                                           {"WebM-Videos (*.webm)", "webm"}},
                                          RefusedAnimationText);
    if (!path.isEmpty())
        saveAnimation(path);
}

AnimationSaver* PictureFiles::saveAnimation(const QString& path)
{
    if (!picture_.hasPicture())
        return nullptr;
    const fluxel::HeightMap& map = *picture_.shownMap();
    const QString name = QFileInfo(path).fileName();
    const std::optional<AnimationSaver::Format> format = AnimationSaver::FormatOf(path);
    if (!format) {
        showFailure(RefusedAnimationText(name));
        return nullptr;
    }
    const QString sizeProblem = AnimationSaver::SizeProblem(*format, map.Width, map.Height);
    if (!sizeProblem.isEmpty()) {
        showFailure(QString("„%1“ wurde nicht gespeichert: %2").arg(name, sizeProblem));
        return nullptr;
    }
    auto* saver = new AnimationSaver(window_, path, *format, map, picture_.palette(), picture_.shownRecipe());
    saver_ = saver;
    saver->start();
    return saver;
}

// Closing would cancel the save: the user says whether to.
bool PictureFiles::mayClose()
{
    if (!saver_)
        return true;
    QMessageBox question(QMessageBox::Question, QApplication::applicationName(),
                         QString("„%1“ wird noch gespeichert. Abbrechen und beenden?").arg(saver_->fileName()),
                         QMessageBox::Yes | QMessageBox::No, window_);
    question.setDefaultButton(QMessageBox::No);
    question.setEscapeButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes || !saver_)
        return !saver_;
    saver_->cancel();
    return true;
}

void PictureFiles::askAndOpenPicture()
{
    QFileDialog dialog(window_, "Bild öffnen", startFolder());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter("Von Fluxel gespeicherte Bilder (*.png)");
    if (dialog.exec() != QDialog::Accepted)
        return;
    lastFolder_ = dialog.directory().absolutePath();
    openPicture(dialog.selectedFiles().value(0));
}

// A picture that cannot be read, or that does not fit the screen, leaves
// the window as it is.
void PictureFiles::openPicture(const QString& path)
{
    const std::optional<fluxel::PictureRecipe> record = readRecord(path);
    if (record)
        openRecord(*record, QFileInfo(path).fileName());
}

// Anything but a regular file (a FIFO, a device) is refused before it is
// opened: reading it could wait for ever.
std::optional<fluxel::PictureRecipe> PictureFiles::readRecord(const QString& path, const QString& goingOn)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    try {
        if (file.exists() && !file.isFile())
            throw fluxel::RecordError(fluxel::RecordError::Reason::Unreadable, "not a regular file");
        return fluxel::ReadPictureRecord(QFile::encodeName(path).toStdString());
    } catch (const fluxel::RecordError& failure) {
        showFailure(RecordFailureText(failure, name) + goingOn);
        return std::nullopt;
    }
}

// The window takes the size the picture needs first; the picture follows
// once it has it.
void PictureFiles::openRecord(const fluxel::PictureRecipe& record, const QString& name)
{
    const QSize windowSize = window_->windowSizeFor(QSize(record.Width, record.Height));
    if (window_->size() == windowSize) {
        emit pictureOpened(record);
        return;
    }
    if (!window_->fitsOnScreen(windowSize)) {
        showFailure(QString("„%1“ ist mit %2 × %3 Pixeln zu groß für diesen Bildschirm.")
                        .arg(name)
                        .arg(record.Width)
                        .arg(record.Height));
        return;
    }
    recordAwaitingSize_ = record;
    recordName_ = name;
    recordShown_ = false;
    windowSizeAwaited_ = windowSize;
    // A window manager may ignore the request without a word, and it may
    // report a size asked for earlier after the one wanted.
    waitForSize_.start(1000);
    window_->takeSize(windowSize);
}

bool PictureFiles::windowResized(QSize windowSize)
{
    if (!recordAwaitingSize_ || windowSize != windowSizeAwaited_)
        return false;
    recordShown_ = true;
    emit pictureOpened(*recordAwaitingSize_);
    return true;
}

void PictureFiles::giveUpWaitingForTheRecordedSize()
{
    if (!recordAwaitingSize_)
        return;
    recordAwaitingSize_.reset();
    if (!recordShown_)
        showFailure(QString("Das Fenster ließ sich nicht auf die Größe von „%1“ bringen.").arg(recordName_));
}
