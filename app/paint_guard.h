#pragma once

#include <QObject>

class QWidget;

// Where Qt could not get a window's backing store (too little memory to
// map it), it paints the window's widgets on a null paint engine, and some
// of its own widgets then crash (a line edit drawing its cursor). The guard
// drops those paint events, for every window of the program; only the one
// widget that copes with them gets its own, to draw nothing and say why.
class PaintGuard : public QObject {
    Q_OBJECT

public:
    PaintGuard(const QWidget* coping, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QWidget* coping_;
};
