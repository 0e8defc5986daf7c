#pragma once

#include "height_map.h"
#include "palettes.h"
#include "random.h"
#include "recipe.h"
#include "render.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The program's one window: a picture area above a strip of controls. It
// owns the picture's state, and its handlers wire the controls' events to
// the engine. Controls and handlers are public, so tests can drive them.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    QWidget* PaintBox1;
    QWidget* Panel1;
    QLabel* Label1;
    QLineEdit* E1;
    QLabel* L7;
    QComboBox* CB1;
    QPushButton* Button1;
    QPushButton* Button2;
    QTimer* Timer1;

    void FormActivate();
    void FormResize();
    void FormClose();
    void PaintBox1Paint();
    void CB1Change();
    void D1Click();
    void Button2Click();
    void Timer1Timer();

    void LoadPalette();
    void Present();
    void CheckColorDepth();
    void StartRotation();
    void StopRotation();

    void SavePicture(const QString& path);
    void CopyPicture();

    const fluxel::HeightMap& PictureMap() const { return Map; }
    const fluxel::Image& PictureImage() const { return Bmp; }
    const fluxel::Palette& LoadedPalette() const { return Palette; }
    fluxel::RandomSource& Random() { return RandomSource; }
    bool IsBusy() const { return Busy; }
    bool IsRotating() const { return Rotating; }
    std::int32_t RotationCounter() const { return Counter; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class BusyScope;

    void CreateControls();
    void ArrangeControls();
    void RunHandler(void (TForm1::*handler)());
    void ShowFailure(const QString& message);

    void SelectEntryMatchingText();
    void CreatePicture(QSize size);
    void ReleasePicture();
    std::int32_t ReadFactor();
    void RecordRecipe(std::int32_t factor, QSize size);
    void ShowTimings(std::int64_t generationNanoseconds, std::int64_t totalNanoseconds, QSize size);
    void ReadDecimalSeparator();
    void EndRotation();
    void AskAndSavePicture();

    fluxel::RandomSource RandomSource;
    fluxel::HeightMap Map;
    fluxel::Palette Palette{};
    fluxel::Image Bmp;
    QImage BmpView; // Bmp's pixels as Qt draws them, sharing Bmp's memory
    std::int32_t Counter = 0;
    bool Busy = false;
    bool Rotating = false;
    bool Portrait = false;
    bool Activated = false;
    QString DecimalSeparator;
    fluxel::PictureRecipe Recipe; // what the picture is made of, for saving it
    QAction* SaveAction;
    QAction* CopyAction;
};
