#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QWidget;

// The picture's context menu: the window's commands with their keys, which
// work wherever the window has the focus; on F1 a German overview of every
// command and key, the strip's too; and the picture's tooltip, a hint at
// both until the user has opened either. A double-click on the picture
// switches to full screen and back.
class PictureMenu : public QObject {
    Q_OBJECT

public:
    // The rotation's commands follow the window's own.
    PictureMenu(QWidget* picture, const QWidget* controlStrip, const QList<QAction*>& rotationCommands);

    // Every command and key, in German, as F1 shows them.
    QString commandOverview() const;

    // The rotation's command reads "Stop" while the colours rotate.
    void setRotating(bool rotating);
    // In full screen, where the strip is hidden, its buttons and the way out
    // join the menu.
    void setFullScreen(bool fullScreen);
    void setTiling(bool tiles);
    void setHistory(bool canGoBack, bool canGoForward);

signals:
    void savePictureRequested();
    void copyPictureRequested();
    void openPictureRequested();
    void saveAnimationRequested();
    void loadPaletteRequested();
    void savePaletteRequested();
    void randomPaletteRequested();
    void editPaletteRequested();
    void previousPictureRequested();
    void nextPictureRequested();
    // Checked, "Darstellung" and resizes make seamless pictures.
    void tilingToggled(bool tiles);
    void fullScreenToggled();
    void leaveFullScreenRequested();
    void renderRequested();
    void rotationToggled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addCommand(const QString& text, const QKeySequence& key, void (PictureMenu::*request)());
    void addSeparator();
    QString hint() const;
    void dropHint();
    void showCommands();

    QWidget* picture_;
    const QWidget* controlStrip_;
    QAction* helpAction;
    QAction* previousAction;
    QAction* nextAction;
    QAction* tileAction;
    QAction* fullScreenAction;
    QAction* leaveFullScreenAction;
    QAction* renderAction;
    QAction* rotationAction;
};
