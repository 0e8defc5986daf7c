#pragma once

#include "output_formats.h"
#include "picture_record.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class AnimationSaver;
class QWidget;
class PictureState;
class ScreenFit;

namespace fluxel {
class FileWriteError;
}

// The window's files: saving the picture shown, saving the loop of its
// colour rotation, opening a picture Fluxel saved, reading and writing
// palette files, with Qt's German dialogs, and why any of it failed, in
// German message boxes.
class PictureFiles : public QObject {
    Q_OBJECT

public:
    PictureFiles(QWidget* window, const PictureState& picture, ScreenFit& screenFit);

    void askAndSavePicture();
    // The picture shown, in the format the name's extension says, in any
    // letter case; a PNG also records the command that makes it again.
    // Throws FileWriteError.
    void writePicture(const QString& path);
    void askAndSaveAnimation();
    // Starts saving the loop of the picture shown, by the name's extension,
    // a page playing at the rotation's speed and direction; nullptr when it
    // cannot be saved so (the user is told why).
    AnimationSaver* saveAnimation(const QString& path);
    // True unless an animation is being saved and the user wants it to go on.
    bool mayClose();

    void askAndOpenPicture();
    // Reads the record of a picture Fluxel saved, asks for the window size
    // it needs and opens it: pictureOpened().
    void openPicture(const QString& path);
    // The record a picture Fluxel saved carries, with its colours; when
    // there is none, the user reads why, followed by goingOn.
    std::optional<fluxel::SavedPicture> readRecord(const QString& path, const QString& goingOn = {});
    // Opens a picture from its record, as openPicture() does.
    void openRecord(const fluxel::SavedPicture& record, const QString& name);

    // The palette file chosen in a dialog; empty when cancelled.
    QString askForPaletteToLoad();
    // The colours of a palette file; when it has none, the user reads why.
    std::optional<fluxel::Palette> readPalette(const QString& path);
    void askAndSavePalette();
    // The palette loaded, as a GIMP palette file; when it cannot be
    // written, the user reads why.
    void writePalette(const QString& path);

    void showFailure(const QString& message);
    // Why a file could not be written, in a German sentence about what was
    // to be saved.
    static QString writeFailureText(const fluxel::FileWriteError& failure, const QString& what = "Das Bild");

signals:
    void pictureOpened(const fluxel::SavedPicture& record);

private:
    struct FileFormat {
        QString Filter, Suffix;
    };
    QString startFolder() const;
    QString askForFileToSave(const QString& title, const QString& stem, const std::vector<FileFormat>& formats,
                             fluxel::OutputKind kind);
    QString pictureStem() const;
    std::string shownPaletteTitle() const;

    QWidget* window_;
    const PictureState& picture_;
    ScreenFit& screenFit_;
    QPointer<AnimationSaver> saver_;
    QString lastFolder_;
};
