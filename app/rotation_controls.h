#pragma once

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;
class QWidget;

// The colour rotation under the user's hand, as commands of the picture's
// context menu with their keys: the direction (Ctrl+R), the speed in steps
// of ticks a second (Ctrl++, Ctrl+-, Ctrl+0 back to the default, and a menu
// of them all with the default marked), and while no rotation runs, a step
// on or back (Ctrl+Right, Ctrl+Left). While it runs, a timer ticks it at
// that speed.
class RotationControls : public QObject {
    Q_OBJECT

public:
    explicit RotationControls(QWidget* parent);

    // The commands in the order the context menu shows them.
    QList<QAction*> actions() const;

    // Ticks a second, negative backwards.
    int speed() const { return direction_ * speed_; }
    int tickMilliseconds() const;
    // Ticks a second in either direction; the direction stays.
    void setSpeed(int ticksPerSecond);
    // Steps are taken only while no rotation runs; ticks only while one does.
    void setRotating(bool rotating);

signals:
    // The speed or the direction.
    void speedChanged();
    void stepRequested(int direction);
    void ticked();

private:
    QAction* reverseAction;
    QAction* fasterAction;
    QAction* slowerAction;
    QAction* defaultSpeedAction;
    QAction* speedMenuAction;
    QActionGroup* speedGroup;
    QAction* stepOnAction;
    QAction* stepBackAction;
    QTimer* timer;
    int direction_ = 1; // -1 backwards
    int speed_;         // ticks a second in either direction
};
