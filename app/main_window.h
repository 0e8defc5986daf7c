#pragma once

#include "picture_history.h"
#include "picture_record.h"
#include "picture_state.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>

class QAction;
class QTimer;
class AnimationSaver;
class ControlStrip;
class PictureFiles;
class PictureView;
class PointerHider;
class RotationControls;

// The program's one window: a picture area above a strip of controls. Its
// handlers wire the controls' and the menu's events to the picture's state
// and files.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    const fluxel::HeightMap& heightMap() const { return picture_.map(); }
    const fluxel::Palette& loadedPalette() const { return picture_.palette(); }
    fluxel::RandomSource& randomSource() { return picture_.random(); }
    bool isBusy() const { return busy_; }
    bool isRotating() const { return picture_.isRotating(); }
    std::int32_t rotationCounter() const { return picture_.counter(); }
    // How the picture on screen is made, for saving it.
    const fluxel::PictureRecipe& shownRecipe() const { return picture_.shownRecipe(); }

    // The window's size for a picture of this size in device pixels, with
    // every control whole, and whether the screen has room for it.
    QSize windowSizeFor(QSize pictureSize) const;
    bool fitsOnScreen(QSize windowSize) const;
    // Resizes the window, or switches to or from full screen for the
    // screen's size.
    void takeSize(QSize windowSize);

public slots:
    void render();
    void toggleRotation();
    void startRotation();
    void stopRotation();
    void advanceRotation();
    void savePicture(const QString& path);
    void copyPicture();
    AnimationSaver* saveAnimation(const QString& path);
    void openPicture(const QString& path);
    // Reads a palette file into the palette list for this run and selects
    // it; a file that holds no palette changes nothing (the user is told why).
    void loadPaletteFile(const QString& path);
    // The palette loaded, as a GIMP palette file.
    void savePalette(const QString& path);
    // The picture to open once the window has shown its first one.
    void openOnStart(const QString& path) { startPicture_ = path; }
    // Every command and key, in German, as F1 shows them.
    QString commandOverview() const;

    // Full screen: the picture fills the screen without the strip.
    void toggleFullScreen();
    void leaveFullScreen();
    // The pictures of this run, each made again from its recipe.
    void showPreviousPicture();
    void showNextPicture();
    // While no rotation runs: the colours one tick on (1) or back (-1).
    void stepRotation(int direction);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class BusyScope;

    void createActions();
    QString menuTip() const;
    void showCommands();
    void arrangeParts();
    void placeOnScreen();
    void fitFrameOnScreen();
    template <typename Handler>
    void runHandler(Handler handler);

    void activate();
    void showFirstPicture();
    void warnAboutColourDepthThenRender();
    void handleResize();
    enum class InHistory { Added, Replacing };
    void renderPicture(InHistory entry);
    void handleClose();
    void choosePalette();
    void loadPalette();
    void releasePicture();
    void showRecordedPicture(const fluxel::SavedPicture& saved);
    void addPaletteFile(const QString& path, const fluxel::Palette& colours);
    fluxel::Palette coloursOf(const std::string& paletteName) const;
    void present();
    void presentNew(const PictureState::Timing& timing);
    void endRotation();
    QSize pictureAreaInPixels() const;
    void readDecimalSeparator();
    void createViewActions();
    void showHistoryEntry(const fluxel::PictureRecipe& record, int step);
    void showHistoryPicture(const fluxel::PictureRecipe& record);
    void updateHistoryActions();

    PictureView* pictureView;
    ControlStrip* controlStrip;
    PictureFiles* files;
    QTimer* rotationTimer;
    QAction* saveAction;
    QAction* copyAction;
    QAction* openAction;
    QAction* saveAnimationAction;
    QAction* loadPaletteAction;
    QAction* savePaletteAction;
    QAction* helpAction;
    RotationControls* rotationControls;
    QAction* previousAction;
    QAction* nextAction;
    QAction* tileAction;
    QAction* fullScreenAction;
    QAction* leaveFullScreenAction;
    QAction* renderAction;
    QAction* rotationAction;
    PointerHider* pointerHider;
    QTimer* historyWait;

    PictureState picture_;
    // The palette files read in this run, by path.
    std::map<QString, fluxel::Palette> paletteFiles_;
    bool busy_ = false;
    bool activated_ = false;
    bool rendering_ = false; // from the first picture on, a resize renders
    QElapsedTimer framing_;      // since the window was first on screen, or since it got its frame
    bool awaitingFrame_ = false; // on screen without a frame yet
    QSize frameFitSize_;         // the size asked for to fit the frame on screen, until the window has it
    QString decimalSeparator_;
    QString startPicture_;
    PictureHistory history_;
    // A picture of the history waiting for the picture area to take its size.
    std::optional<fluxel::PictureRecipe> historyAwaitingSize_;
    // Since the last switch to or from full screen: the resizes it brings
    // keep a rotation going.
    QElapsedTimer sinceFullScreenSwitch_;
};
