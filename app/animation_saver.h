#pragma once

#include "height_map.h"
#include "palettes.h"
#include "recipe.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <optional>
#include <thread>

class QProgressDialog;
class QWidget;

// Saves one loop of a picture's colour rotation as a web page or a video,
// on a thread of its own with a progress dialog that can cancel, so the
// window stays in use meanwhile. It works on a copy of the picture taken
// when it starts, and deletes itself when done.
class AnimationSaver : public QObject {
    Q_OBJECT

public:
    enum class Format { Html, Mp4, WebM };

    // The format a file name's extension asks for, in any letter case.
    static std::optional<Format> FormatOf(const QString& path);
    // Why a picture of this size cannot be saved so, in German; empty when it can.
    static QString SizeProblem(Format format, int width, int height);

    AnimationSaver(QWidget* window, const QString& path, Format format, const fluxel::HeightMap& shownMap,
                   const fluxel::Palette& palette, const fluxel::PictureRecipe& shown);
    // Stops the work, leaving no file, when the window goes first.
    ~AnimationSaver() override;

    void start();

signals:
    void finished(bool written);

private:
    void save();
    void finish();

    QPointer<QWidget> window_;
    QString path_;
    Format format_;
    fluxel::HeightMap map_;
    fluxel::Palette palette_;
    fluxel::PictureRecipe recipe_;
    QProgressDialog* progress_;
    std::atomic<int> framesDone_{0};
    std::atomic<bool> cancelled_{false};
    bool written_ = false;
    QString failure_;
    std::thread worker_;
};
