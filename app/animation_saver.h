#pragma once

#include "height_map.h"
#include "output_formats.h"
#include "palettes.h"
#include "recipe.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QProgressDialog;
class QWidget;

// Saves one loop of a picture's colour rotation as a web page or a video,
// on a thread of Qt's pool, with a progress dialog that can cancel, so the
// window stays in use meanwhile. It works on a copy of the picture taken
// when it starts, and deletes itself once it has reported.
class AnimationSaver : public QObject {
    Q_OBJECT

public:
    // Why a picture of this size cannot be saved as an animation of this
    // format, in German; empty when it can.
    static QString sizeProblem(fluxel::OutputFormat format, int width, int height);

    // A page plays at pageSpeed ticks a second, negative backwards; a video
    // is always one forward loop at its own pace.
    AnimationSaver(QWidget* window, const QString& path, fluxel::OutputFormat format, const fluxel::HeightMap& shownMap,
                   const fluxel::Palette& palette, const fluxel::PictureRecipe& shown, int pageSpeed);
    // Stops the work, leaving no file, when the window goes first.
    ~AnimationSaver() override;

    void start();
    // Stops the work; finished() follows, leaving no file.
    void cancel();
    QString fileName() const;

signals:
    void finished(bool written);

private:
    // What the work ends with: written, or the reason why not in German;
    // neither when it was cancelled.
    struct Outcome {
        bool Written = false;
        QString Failure;
    };
    Outcome save(QPromise<Outcome>& promise) const;
    void finish();

    QPointer<QWidget> window_;
    QString path_;
    fluxel::OutputFormat format_;
    fluxel::HeightMap map_;
    fluxel::Palette palette_;
    fluxel::PictureRecipe recipe_;
    int pageSpeed_;
    QPointer<QProgressDialog> progress_;
    QFutureWatcher<Outcome> watcher_;
};
