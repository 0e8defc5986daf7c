#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// While switched on, hides the pointer over a widget once it has rested
// there for a while, and shows it again as soon as it moves.
class PointerHider : public QObject {
    Q_OBJECT

public:
    PointerHider(QWidget* area, int restMilliseconds);
    void setActive(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* area_;
    QTimer rest_;
    bool active_ = false;
};
