// The colour rotation: every 20 ms each pixel's palette index moves one step,
// so the colours flow through the picture while its shapes stay.

#include "main_window.h"
#include "rotation.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kTickMilliseconds = 20;

} // namespace

void TForm1::Button2Click()
{
    if (Rotating)
        StopRotation();
    else
        StartRotation();
}

void TForm1::StartRotation()
{
    Counter = 0;
    CB1->setEnabled(false);
    Timer1->start(kTickMilliseconds);
    Button2->setText("Stop");
    Rotating = true;
}

// The reached shift goes into the map, so that a later rotation resumes from
// the colours last shown. The screen keeps the last tick's colours.
void TForm1::StopRotation()
{
    EndRotation();
    fluxel::BakeRotation(Map, Counter);
    Recipe.Bakes.push_back(Counter);
    Recipe.Ticks = 0;
}

void TForm1::EndRotation()
{
    CB1->setEnabled(true);
    Rotating = false;
    Button2->setText("Farbrotation");
    Timer1->stop();
}

// Recolours the existing image in place: nothing is allocated per tick. Qt
// runs a timer's ticks one at a time and never queues a late one twice.
void TForm1::Timer1Timer()
{
    Counter = fluxel::NextCounter(Counter);
    fluxel::RenderCycled(Map, Palette, Counter, Bmp);
    // A recipe's tick 0 means "not rotating"; a whole period on shows the same colours.
    Recipe.Ticks = Counter == 0 ? fluxel::kCounterPeriod : Counter;
    Present();
}
