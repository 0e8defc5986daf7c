#pragma once

#include "recipe.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

class AnimationSaver;
class MainWindow;
class PictureState;

namespace fluxel {
class FileWriteError;
}

// The window's files: saving the picture shown, saving the loop of its
// colour rotation, opening a picture Fluxel saved, with Qt's German
// dialogs, and why any of it failed, in German message boxes.
class PictureFiles : public QObject {
    Q_OBJECT

public:
    PictureFiles(MainWindow* window, const PictureState& picture);

    void askAndSavePicture();
    // The picture shown, in the format the name's extension says, in any
    // letter case; a PNG also records the command that makes it again.
    // Throws FileWriteError.
    void writePicture(const QString& path);
    void askAndSaveAnimation();
    // Starts saving the loop of the picture shown, by the name's extension;
    // nullptr when it cannot be saved so (the user is told why).
    AnimationSaver* saveAnimation(const QString& path);
    // True unless an animation is being saved and the user wants it to go on.
    bool mayClose();

    void askAndOpenPicture();
    // Reads the record of a picture Fluxel saved. The picture area needs
    // the recorded size first: once it has that, pictureOpened() follows,
    // now or after the window has been resized to it.
    void openPicture(const QString& path);
    // To be called when the window has a new size: true when a picture
    // waiting for that size has now been opened.
    bool windowResized(QSize windowSize);
    // The record a picture Fluxel saved carries; when there is none, the
    // user reads why, followed by goingOn.
    std::optional<fluxel::PictureRecipe> readRecord(const QString& path, const QString& goingOn = {});
    // Opens a picture from its record, as openPicture() does.
    void openRecord(const fluxel::PictureRecipe& record, const QString& name);

    void showFailure(const QString& message);
    // Why a file could not be written, in a German sentence.
    static QString writeFailureText(const fluxel::FileWriteError& failure);

signals:
    void pictureOpened(const fluxel::PictureRecipe& record);

private:
    struct FileFormat {
        QString Filter, Suffix;
    };
    QString startFolder() const;
    QString askForFileToSave(const QString& title, const std::vector<FileFormat>& formats,
                             QString (*refusal)(const QString& name));
    void giveUpWaitingForTheRecordedSize();

    MainWindow* window_;
    const PictureState& picture_;
    QPointer<AnimationSaver> saver_;
    QString lastFolder_;
    // An opened picture waiting for the window to take its size, for a
    // second: shown again if the size comes back within it.
    std::optional<fluxel::PictureRecipe> recordAwaitingSize_;
    QString recordName_;
    QSize windowSizeAwaited_;
    bool recordShown_ = false;
    QTimer waitForSize_;
};
