#pragma once

#include "height_map.h"
#include "palettes.h"
#include "random.h"
#include "recipe.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class AnimationSaver;
class PictureView;

// The program's one window: a picture area above a strip of controls. It
// owns the picture's state, and its handlers wire the controls' events to
// the engine. The controls carry object names, so tests can find them.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    const fluxel::HeightMap& heightMap() const { return map_; }
    const fluxel::Palette& loadedPalette() const { return palette_; }
    fluxel::RandomSource& randomSource() { return random_; }
    bool isBusy() const { return busy_; }
    bool isRotating() const { return rotating_; }
    std::int32_t rotationCounter() const { return counter_; }
    // How the picture on screen is made, for saving it.
    const fluxel::PictureRecipe& shownRecipe() const { return shown_; }

public slots:
    void render();
    void toggleRotation();
    void startRotation();
    void stopRotation();
    void advanceRotation();
    void savePicture(const QString& path);
    void copyPicture();
    // Starts saving the loop of the picture as shown, by the name's
    // extension; nullptr when it cannot be saved so (the user is told why).
    AnimationSaver* saveAnimation(const QString& path);
    // Makes a picture that Fluxel saved again from the record it carries.
    void openPicture(const QString& path);
    // The picture to open once the window has shown its first one.
    void openOnStart(const QString& path) { startPicture_ = path; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class BusyScope;

    void createControls();
    void createActions();
    void arrangeControls();
    void placeOnScreen();
    template <typename Handler>
    void runHandler(Handler handler);
    void showFailure(const QString& message);

    void activate();
    void showFirstPicture();
    void warnAboutColourDepthThenRender();
    void handleResize();
    void handleClose();
    void choosePalette();
    void loadPalette();
    void present();
    void askAndSavePicture();
    void writePicture(const QString& path);
    void askAndOpenPicture();
    void askAndSaveAnimation();
    void showRecordedPicture(const fluxel::PictureRecipe& record);
    void giveUpWaitingForTheRecordedSize();

    void selectEntryMatchingText();
    void createPicture(QSize size);
    void releasePicture();
    void showLiveMap(std::int32_t ticks);
    void freezeAndBake(std::int32_t counter);
    std::int32_t readFactor();
    void recordRecipe(std::int32_t factor, QSize size);
    void showTimings(std::int64_t generationNanoseconds, std::int64_t totalNanoseconds, QSize size);
    void readDecimalSeparator();
    void endRotation();

    PictureView* pictureView;
    QWidget* controlStrip;
    QLabel* factorLabel;
    QLineEdit* factorEdit;
    QLabel* paletteLabel;
    QComboBox* paletteBox;
    QPushButton* renderButton;
    QPushButton* rotationButton;
    QTimer* rotationTimer;
    QAction* saveAction;
    QAction* copyAction;
    QAction* openAction;
    QAction* saveAnimationAction;

    fluxel::RandomSource random_;
    fluxel::HeightMap map_;
    // The map before the last bake, while the screen still shows the last
    // tick of the rotation that was stopped: a bake cannot be undone.
    fluxel::HeightMap stoppedFrame_;
    fluxel::Palette palette_{};
    std::int32_t counter_ = 0;
    bool busy_ = false;
    bool rotating_ = false;
    bool portrait_ = false;
    bool activated_ = false;
    QString decimalSeparator_;
    fluxel::PictureRecipe recipe_; // how the map was made
    fluxel::PictureRecipe shown_;  // how the picture on screen was made
    // An opened picture waiting for the window to take its size.
    std::optional<fluxel::PictureRecipe> recordAwaitingSize_;
    QString recordPath_;
    QString startPicture_;
};
