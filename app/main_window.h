#pragma once

#include "picture_record.h"
#include "picture_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class AnimationSaver;
class ControlStrip;
class HistoryBrowser;
class PaletteCommands;
class PictureFiles;
class PictureMenu;
class PictureView;
class PointerHider;
class RotationControls;
class ScreenFit;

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
    // Every command and key, in German, as F1 shows them.
    QString commandOverview() const;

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
    // The picture to open once the window has shown its first one; an empty
    // name is reported as any name that names no picture.
    void openOnStart(const QString& path) { startPicture_ = path; }

    // The pictures of this run, each made again from its recipe.
    void showPreviousPicture();
    void showNextPicture();
    // While no rotation runs: the colours one tick on (1) or back (-1).
    void stepRotation(int direction);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connectMenu();
    void followTheme();
    void arrangeParts();
    void arrangeForFullScreen(bool fullScreen);
    template <typename Handler>
    void runHandler(Handler handler);
    template <typename Object, typename... Args>
    auto handled(Object* object, void (Object::*handler)(Args...));

    void activate();
    void showFirstPictureOnScreen();
    bool firstPictureWaitsForScreen() const;
    void warnAboutColourDepthThenRender();
    void showFirstPicture();
    void handleResize();
    enum class InHistory { Added, Replacing };
    void renderPicture(InHistory entry);
    void handleClose();
    void choosePalette();
    void showPaletteChange();
    void loadPalette();
    void askAndLoadPaletteFile();
    void addPaletteFile(const QString& path, const fluxel::Palette& colours);
    void releasePicture();
    void showRecordedPicture(const fluxel::SavedPicture& saved);
    void showRestoredPicture(const fluxel::PictureRecipe& record, const fluxel::Palette& colours);
    void present();
    void presentNew(const PictureState::Timing& timing);
    void endRotation();
    void showHistoryPicture(const fluxel::PictureRecipe& record);

    PictureView* pictureView;
    ControlStrip* controlStrip;
    RotationControls* rotationControls;
    PictureMenu* menu;
    PictureFiles* files;
    ScreenFit* screenFit;
    PointerHider* pointerHider;
    HistoryBrowser* history;
    PaletteCommands* paletteCommands;

    PictureState picture_;
    bool busy_ = false;
    bool activated_ = false;
    bool rendering_ = false; // from the first picture on, a resize renders
    std::optional<QString> startPicture_;
    QPointer<QWidget> focusBeforeFullScreen_;
};
