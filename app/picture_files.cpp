#include "picture_files.h"

#include "animation_saver.h"
#include "gimp_palette.h"
#include "image_files.h"
#include "picture_record.h"
#include "picture_state.h"
#include "record_texts.h"
#include "screen_fit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>

#include <cerrno>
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

// Why a name of another format was not saved as the kind of file asked for.
QString RefusedText(const QString& name, fluxel::OutputKind kind)
{
    const char* const things[] = {"Bilder", "Animationen", "Paletten"};
    return QString("„%1“ wurde nicht gespeichert: %2 werden als %3 gespeichert.")
        .arg(name, things[int(kind)], QString::fromStdString(fluxel::ExtensionList(kind, "oder")));
}

std::optional<fluxel::OutputFormat> FormatOf(const QString& path, fluxel::OutputKind kind)
{
    return fluxel::OutputFormatOf(QFile::encodeName(QFileInfo(path).fileName()).toStdString(), kind);
}

// Why nothing is saved at path as this kind of file, in German; empty when
// it can be. Besides a name of another format, anything there but a
// regular file is refused before it is opened: writing into a pipe waits
// for a reader, for ever, and a device or a folder holds no saved file.
QString SaveRefusal(const QString& path, fluxel::OutputKind kind)
{
    const QFileInfo file(path);
    if (!FormatOf(path, kind))
        return RefusedText(file.fileName(), kind);
    if (file.exists() && !file.isFile())
        return QString("„%1“ wurde nicht gespeichert: Fluxel speichert nur in gewöhnliche Dateien, nicht in "
                       "Pipes, Geräte oder Ordner.")
            .arg(file.fileName());
    return {};
}

// Why a palette file cannot be loaded, in the user's language.
QString PaletteFailureText(const fluxel::PaletteFileError& failure, const QString& name)
{
    using Reason = fluxel::PaletteFileError::Reason;
    switch (failure.reason()) {
    case Reason::Unreadable:
        return QString("„%1“ ließ sich nicht öffnen:\n%2")
            .arg(name, failure.errorCode() == EFBIG ? "Die Datei ist zu groß für eine Palette."
                                                    : QString::fromLocal8Bit(std::strerror(failure.errorCode())));
    case Reason::NoHeader:
        return QString("„%1“ ist keine GIMP-Palette: Die erste Zeile lautet nicht „GIMP Palette“.").arg(name);
    case Reason::BadLine:
        return QString("„%1“ ist keine GIMP-Palette: Zeile %2 ist keine Farbe „R G B“.").arg(name).arg(failure.line());
    case Reason::OutOfRange:
        return QString("„%1“ ist keine GIMP-Palette: Zeile %2 hat einen Farbwert außerhalb von 0 bis 255.")
            .arg(name)
            .arg(failure.line());
    case Reason::TooManyColours:
        return QString("„%1“ hat mehr als 256 Farben; eine Palette hat höchstens 256.").arg(name);
    case Reason::TooFewColours:
        break;
    }
    return QString("„%1“ hat weniger als zwei Farben; eine Palette braucht 2 bis 256.").arg(name);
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

PictureFiles::PictureFiles(QWidget* window, const PictureState& picture, ScreenFit& screenFit)
    : QObject(window), window_(window), picture_(picture), screenFit_(screenFit)
{
}

void PictureFiles::showFailure(const QString& message)
{
    QMessageBox::critical(window_, QApplication::applicationName(), message);
}

QString PictureFiles::writeFailureText(const fluxel::FileWriteError& failure, const QString& what)
{
    const QString name = QFileInfo(QFile::decodeName(failure.path().c_str())).fileName();
    const QString reason = failure.errorCode() != 0 ? QString::fromLocal8Bit(std::strerror(failure.errorCode()))
                                                    : "Die Bilddaten ließen sich nicht schreiben.";
    return QString("%1 konnte nicht als „%2“ gespeichert werden:\n%3").arg(what, name, reason);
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

// What the picture is, for the names proposed: palette and seed.
QString PictureFiles::pictureStem() const
{
    const fluxel::PictureRecipe& shown = picture_.shownRecipe();
    // No colon of random:N: other systems' file systems take none.
    return QString("fluxel-%1-%2").arg(QFile::decodeName(shownPaletteTitle().c_str()).replace(':', '-')).arg(shown.Seed);
}

// A palette file's name without folder and extension, a gradient's title.
std::string PictureFiles::shownPaletteTitle() const
{
    const fluxel::PictureRecipe& shown = picture_.shownRecipe();
    return fluxel::PaletteTitle(picture_.paletteTitle(shown.PaletteName, shown.PaletteMirrored));
}

// Qt's own save dialog, which speaks German wherever the program runs,
// proposing a new name from stem that no file has yet; a name without an
// extension gets that of the format chosen, and the dialog asks before it
// replaces a file. A name it cannot save as (of another format, or no
// regular file) is refused and the dialog comes again with it. Empty when cancelled.
QString PictureFiles::askForFileToSave(const QString& title, const QString& stem,
                                       const std::vector<FileFormat>& formats, fluxel::OutputKind kind)
{
    QString folder = startFolder();
    QString name = FreshName(folder, stem, formats.front().Suffix);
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
        const QString refusal = SaveRefusal(chosen.filePath(), kind);
        if (refusal.isEmpty())
            return chosen.filePath();
        showFailure(refusal);
        name = chosen.fileName();
    }
}

void PictureFiles::askAndSavePicture()
{
    if (!picture_.hasPicture())
        return;
    const QString path = askForFileToSave("Bild speichern", pictureStem(),
                                          {{"PNG-Bilder (*.png)", "png"},
                                           {"PPM-Bilder (*.ppm)", "ppm"},
                                           {"PGM-Höhenkarten (*.pgm)", "pgm"}},
                                          fluxel::OutputKind::Picture);
    if (!path.isEmpty())
        writePicture(path);
}

void PictureFiles::writePicture(const QString& path)
{
    if (!picture_.hasPicture())
        return;
    if (const QString refusal = SaveRefusal(path, fluxel::OutputKind::Picture); !refusal.isEmpty()) {
        showFailure(refusal);
        return;
    }
    const fluxel::HeightMap& map = *picture_.shownMap();
    const QFileInfo file(path);
    const std::string target = QFile::encodeName(path).toStdString();
    const fluxel::IndexTable shownTable = fluxel::ShownIndexTable(picture_.shownRecipe());
    const fluxel::OutputFormat format = *FormatOf(path, fluxel::OutputKind::Picture);
    if (format == fluxel::OutputFormat::Png)
        fluxel::WriteIndexedPng(target, map, picture_.palette(), shownTable,
                                fluxel::RecipeTexts(picture_.shownRecipe(), QFile::encodeName(file.fileName()).toStdString()));
    else if (format == fluxel::OutputFormat::Ppm)
        fluxel::WritePpm(target, map, picture_.palette(), shownTable);
    else
        fluxel::WritePgm(target, map);
}

void PictureFiles::askAndSaveAnimation()
{
    if (!picture_.hasPicture())
        return;
    const QString path = askForFileToSave("Animation speichern", pictureStem(),
                                          {{"Webseiten (*.html)", "html"},
                                           {"MP4-Videos (*.mp4)", "mp4"},
                                           {"WebM-Videos (*.webm)", "webm"}},
                                          fluxel::OutputKind::Animation);
    if (!path.isEmpty())
        saveAnimation(path);
}

AnimationSaver* PictureFiles::saveAnimation(const QString& path)
{
    if (!picture_.hasPicture())
        return nullptr;
    const fluxel::HeightMap& map = *picture_.shownMap();
    const QString name = QFileInfo(path).fileName();
    if (const QString refusal = SaveRefusal(path, fluxel::OutputKind::Animation); !refusal.isEmpty()) {
        showFailure(refusal);
        return nullptr;
    }
    const fluxel::OutputFormat format = *FormatOf(path, fluxel::OutputKind::Animation);
    const QString sizeProblem = AnimationSaver::sizeProblem(format, map.Width, map.Height);
    if (!sizeProblem.isEmpty()) {
        showFailure(QString("„%1“ wurde nicht gespeichert: %2").arg(name, sizeProblem));
        return nullptr;
    }
    auto* saver = new AnimationSaver(window_, path, format, map, picture_.palette(), picture_.shownRecipe(),
                                     picture_.rotationSpeed());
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
    const std::optional<fluxel::SavedPicture> record = readRecord(path);
    if (record)
        openRecord(*record, QFileInfo(path).fileName());
}

// Anything but a regular file (a FIFO, a device) is refused before it is
// opened: reading it could wait for ever.
std::optional<fluxel::SavedPicture> PictureFiles::readRecord(const QString& path, const QString& goingOn)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    try {
        if (file.exists() && !file.isFile())
            throw fluxel::RecordError(fluxel::RecordError::Reason::Unreadable, "not a regular file");
        return fluxel::ReadSavedPicture(QFile::encodeName(path).toStdString());
    } catch (const fluxel::RecordError& failure) {
        showFailure(RecordFailureText(failure, name) + goingOn);
        return std::nullopt;
    }
}

void PictureFiles::openRecord(const fluxel::SavedPicture& saved, const QString& name)
{
    const fluxel::PictureRecipe& record = saved.Recipe;
    if (!screenFit_.makeRoomForPicture(QSize(record.Width, record.Height))) {
        showFailure(QString("„%1“ ist mit %2 × %3 Pixeln zu groß für diesen Bildschirm.")
                        .arg(name)
                        .arg(record.Width)
                        .arg(record.Height));
        return;
    }
    emit pictureOpened(saved);
}

QString PictureFiles::askForPaletteToLoad()
{
    QFileDialog dialog(window_, "Palette laden", startFolder());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter("GIMP-Paletten (*.gpl)");
    if (dialog.exec() != QDialog::Accepted)
        return {};
    lastFolder_ = dialog.directory().absolutePath();
    return dialog.selectedFiles().value(0);
}

// Anything but a regular file is refused before it is opened, as pictures are.
std::optional<fluxel::Palette> PictureFiles::readPalette(const QString& path)
{
    const QFileInfo file(path);
    try {
        if (file.exists() && !file.isFile())
            throw fluxel::PaletteFileError(fluxel::PaletteFileError::Reason::Unreadable, "not a regular file", 0,
                                           file.isDir() ? EISDIR : EINVAL);
        return fluxel::ReadGimpPalette(QFile::encodeName(path).toStdString());
    } catch (const fluxel::PaletteFileError& failure) {
        showFailure(PaletteFailureText(failure, file.fileName()));
        return std::nullopt;
    }
}

void PictureFiles::askAndSavePalette()
{
    const QString path = askForFileToSave("Palette speichern", QFile::decodeName(shownPaletteTitle().c_str()).replace(':', '-'),
                                          {{"GIMP-Paletten (*.gpl)", "gpl"}}, fluxel::OutputKind::Palette);
    if (!path.isEmpty())
        writePalette(path);
}

void PictureFiles::writePalette(const QString& path)
{
    if (const QString refusal = SaveRefusal(path, fluxel::OutputKind::Palette); !refusal.isEmpty()) {
        showFailure(refusal);
        return;
    }
    try {
        fluxel::WriteGimpPalette(QFile::encodeName(path).toStdString(), picture_.palette(), shownPaletteTitle());
    } catch (const fluxel::FileWriteError& failure) {
        showFailure(writeFailureText(failure, "Die Palette"));
    }
}
