/*
 * Builds the rotation's context-menu commands, owned by this object, and turns them into speed
 * changes, step requests and timer ticks. Each speed change goes through setSpeed, which brings
 * the checked menu entry, the faster and slower commands and the timer's interval into line before
 * emitting speedChanged. The direction is kept apart, as a sign. setRotating starts or stops the
 * timer.
 */
#include "rotation_controls.h"

#include "rotation_speed.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace {

QString SpeedText(int ticksPerSecond)
{
    // For example, 20 gives "20 Schritte je Sekunde", and " (Standard)" is appended when the speed
    // is the default one.
    const QString text = ticksPerSecond == 1 ? QString("1 Schritt je Sekunde")
                                             : QString("%1 Schritte je Sekunde").arg(ticksPerSecond);
    return ticksPerSecond == fluxel::kDefaultRotationSpeed ? text + " (Standard)" : text;
}

QAction* NewAction(QObject* parent, const QString& text, const QKeySequence& key)
{
    auto* action = new QAction(text, parent);
    action->setShortcut(key);
    return action;
}

} // namespace

RotationControls::RotationControls(QWidget* parent) : QObject(parent), speed_(fluxel::kDefaultRotationSpeed)
{
    reverseAction = NewAction(this, "Farbrotation rückwärts", QKeySequence(Qt::CTRL | Qt::Key_R));
    reverseAction->setCheckable(true);
    fasterAction = NewAction(this, "Schneller", QKeySequence(Qt::CTRL | Qt::Key_Plus));
    slowerAction = NewAction(this, "Langsamer", QKeySequence(Qt::CTRL | Qt::Key_Minus));
    defaultSpeedAction = NewAction(this, "Normale Geschwindigkeit", QKeySequence(Qt::CTRL | Qt::Key_0));
    stepOnAction = NewAction(this, "Farben einen Schritt vor", QKeySequence(Qt::CTRL | Qt::Key_Right));
    stepBackAction = NewAction(this, "Farben einen Schritt zurück", QKeySequence(Qt::CTRL | Qt::Key_Left));

    auto* speedMenu = new QMenu(parent);
    speedGroup = new QActionGroup(this);
    // Each speed becomes a checkable entry carrying its value as data; the group makes the entries
    // exclusive, and only the one equal to the starting speed is checked.
    for (int speed : fluxel::kRotationSpeeds) {
        QAction* entry = speedMenu->addAction(SpeedText(speed));
        entry->setCheckable(true);
        entry->setChecked(speed == speed_);
        entry->setData(speed);
        speedGroup->addAction(entry);
    }
    speedMenuAction = new QAction("Geschwindigkeit", this);
    speedMenuAction->setMenu(speedMenu);
    timer = new QTimer(this);
    timer->setObjectName("rotationTimer");
    timer->setTimerType(Qt::PreciseTimer); // up to 200 ticks a second, each on time

    // The keys work wherever the window has the focus, also in full screen.
    for (QAction* action : {reverseAction, fasterAction, slowerAction, defaultSpeedAction, stepOnAction, stepBackAction})
        action->setShortcutContext(Qt::WindowShortcut);

    // Reversing changes only the sign that speed() returns; the tick interval and the timer stay
    // as they are.
    connect(reverseAction, &QAction::toggled, this, [this](bool backwards) {
        direction_ = backwards ? -1 : 1;
        emit speedChanged();
    });
    connect(fasterAction, &QAction::triggered, this, [this] { setSpeed(fluxel::FasterSpeed(speed_)); });
    connect(slowerAction, &QAction::triggered, this, [this] { setSpeed(fluxel::SlowerSpeed(speed_)); });
    connect(defaultSpeedAction, &QAction::triggered, this, [this] { setSpeed(fluxel::kDefaultRotationSpeed); });
    // The entry's stored value becomes the new speed; setSpeed rechecks the entries itself, so a
    // change made by key also marks the right entry.
    connect(speedGroup, &QActionGroup::triggered, this, [this](QAction* entry) { setSpeed(entry->data().toInt()); });
    connect(stepOnAction, &QAction::triggered, this, [this] { emit stepRequested(1); });
    connect(stepBackAction, &QAction::triggered, this, [this] { emit stepRequested(-1); });
    connect(timer, &QTimer::timeout, this, &RotationControls::ticked);
}

QList<QAction*> RotationControls::actions() const
{
    return {reverseAction, speedMenuAction, fasterAction, slowerAction, defaultSpeedAction, stepOnAction, stepBackAction};
}

int RotationControls::tickMilliseconds() const
{
    return fluxel::TickMilliseconds(speed_);
}

void RotationControls::setSpeed(int ticksPerSecond)
{
    speed_ = ticksPerSecond;
    for (QAction* entry : speedGroup->actions())
        entry->setChecked(entry->data().toInt() == speed_);
    // At either end of the speed list the matching command is disabled; FasterSpeed and
    // SlowerSpeed would return the same speed there.
    fasterAction->setEnabled(speed_ < fluxel::kRotationSpeeds.back());
    slowerAction->setEnabled(speed_ > fluxel::kRotationSpeeds.front());
    if (timer->interval() != tickMilliseconds()) // a restart would delay the next tick
        timer->setInterval(tickMilliseconds());
    emit speedChanged();
}

void RotationControls::setRotating(bool rotating)
{
    // Single steps are on only while stopped; starting uses the current speed's interval, for
    // example 1000 / 20 = 50 ms at 20 ticks a second.
    stepOnAction->setEnabled(!rotating);
    stepBackAction->setEnabled(!rotating);
    if (rotating)
        timer->start(tickMilliseconds());
    else
        timer->stop();
}
