#include "picture_menu.h"

#include "control_strip.h"

#include <QAction>
#include <QEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {

// A command's text without its dots and mnemonic, and its key as the user
// reads it.
QString CommandLine(const QString& text, const QKeySequence& key)
{
    QString command = text;
    command.remove(" …").remove('&');
    return key.isEmpty() ? command : QString("%1 (%2)").arg(command, key.toString(QKeySequence::NativeText));
}

// In full screen, where no button has the focus, Space starts and stops the
// rotation.
const QKeySequence kFullScreenRotationKey(Qt::Key_Space);

// A strip button's command, for full screen: the button's text and key.
void ShowAsButton(QAction* action, const char* buttonText, const QList<QKeySequence>& moreKeys = {})
{
    action->setText(QString(buttonText).remove('&'));
    action->setShortcuts(QList<QKeySequence>{QKeySequence::mnemonic(buttonText)} + moreKeys);
}

} // namespace

PictureMenu::PictureMenu(QWidget* picture, const QWidget* controlStrip, const QList<QAction*>& rotationCommands)
    : QObject(picture), picture_(picture), controlStrip_(controlStrip)
{
    addCommand("Bild speichern …", QKeySequence::Save, &PictureMenu::savePictureRequested);
    addCommand("Bild kopieren", QKeySequence::Copy, &PictureMenu::copyPictureRequested);
    addCommand("Animation speichern …", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
               &PictureMenu::saveAnimationRequested);
    addCommand("Bild öffnen …", QKeySequence::Open, &PictureMenu::openPictureRequested);
    addCommand("Palette laden …", {}, &PictureMenu::loadPaletteRequested);
    addCommand("Palette speichern …", {}, &PictureMenu::savePaletteRequested);
    addCommand("Zufallspalette", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), &PictureMenu::randomPaletteRequested);
    addCommand("Palette bearbeiten …", QKeySequence(Qt::CTRL | Qt::Key_P), &PictureMenu::editPaletteRequested);
    helpAction = addCommand("Befehle und Tasten …", QKeySequence::HelpContents, nullptr);
    connect(helpAction, &QAction::triggered, this, [this] { showCommands(); });
    addSeparator();

    previousAction = addCommand("Vorheriges Bild", QKeySequence(Qt::ALT | Qt::Key_Left),
                                &PictureMenu::previousPictureRequested);
    nextAction = addCommand("Nächstes Bild", QKeySequence(Qt::ALT | Qt::Key_Right), &PictureMenu::nextPictureRequested);
    setHistory(false, false);
    addSeparator();

    tileAction = addCommand("Kachelbar", QKeySequence(Qt::CTRL | Qt::Key_T), nullptr);
    tileAction->setCheckable(true);
    connect(tileAction, &QAction::toggled, this, &PictureMenu::tilingToggled);
    fullScreenAction = addCommand("Vollbild", QKeySequence(Qt::Key_F11), &PictureMenu::fullScreenToggled);
    fullScreenAction->setCheckable(true);
    leaveFullScreenAction =
        addCommand("Vollbild beenden", QKeySequence(Qt::Key_Escape), &PictureMenu::leaveFullScreenRequested);
    // The strip's buttons, for full screen, where the strip is hidden.
    renderAction = addCommand({}, {}, &PictureMenu::renderRequested);
    ShowAsButton(renderAction, kRenderButtonText);
    rotationAction = addCommand({}, {}, &PictureMenu::rotationToggled);
    setRotating(false);
    // Hidden, and so are their keys, until they are needed: in the window
    // the buttons take the keys, and Space is the focused control's.
    setFullScreen(false);
    addSeparator();
    picture_->addActions(rotationCommands);

    picture_->setContextMenuPolicy(Qt::ActionsContextMenu);
    picture_->setToolTip(hint());
    picture_->installEventFilter(this);
}

// A command of the menu, which makes its request when triggered.
QAction* PictureMenu::addCommand(const QString& text, const QKeySequence& key, void (PictureMenu::*request)())
{
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    if (request)
        connect(action, &QAction::triggered, this, request);
    picture_->addAction(action);
    return action;
}

void PictureMenu::addSeparator()
{
    auto* line = new QAction(this);
    line->setSeparator(true);
    picture_->addAction(line);
}

// Every command and key, from the menu's actions and the strip's controls.
QString PictureMenu::commandOverview() const
{
    QStringList lines;
    lines << "Im Menü des Bildes (Rechtsklick) und mit ihren Tasten:";
    // A key works beside the menu, also while its command is hidden (Esc in
    // the window), except for the strip's, which its buttons name there.
    for (const QAction* action : picture_->actions())
        if (!action->isSeparator() &&
            (action->isVisible() ||
             (!action->shortcut().isEmpty() && action != renderAction && action != rotationAction)))
            lines << "  " + CommandLine(action->text(), action->shortcut());
    lines << "  Doppelklick auf das Bild: Vollbild ein und aus";
    lines << "" << "Unter dem Bild:";
    for (const QPushButton* button : controlStrip_->findChildren<QPushButton*>())
        lines << "  " + CommandLine(button->text(), QKeySequence::mnemonic(button->text())) + ": " +
                     button->toolTip().section('\n', 0, 0).section(" (", 0, 0);
    lines << "  Im Vollbild, ohne die Leiste, gelten ihre Tasten weiter, und die Leertaste startet und hält die "
             "Farbrotation.";
    lines << "  Faktor: Rauheit der Wolke; die Eingabetaste zeichnet ein neues Bild."
          << "  Farbpalette: wählen oder tippen; die Wahl färbt das Bild neu."
          << "" << "Ein Bild, das Fluxel gespeichert hat, lässt sich auch auf das Fenster ziehen.";
    return lines.join("\n");
}

void PictureMenu::setRotating(bool rotating)
{
    ShowAsButton(rotationAction, rotating ? kStopButtonText : kRotationButtonText, {kFullScreenRotationKey});
}

void PictureMenu::setFullScreen(bool fullScreen)
{
    fullScreenAction->setChecked(fullScreen);
    for (QAction* action : {leaveFullScreenAction, renderAction, rotationAction})
        action->setVisible(fullScreen);
}

void PictureMenu::setTiling(bool tiles)
{
    tileAction->setChecked(tiles);
}

void PictureMenu::setHistory(bool canGoBack, bool canGoForward)
{
    previousAction->setEnabled(canGoBack);
    nextAction->setEnabled(canGoForward);
}

bool PictureMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != picture_)
        return false;
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit fullScreenToggled();
        return true;
    }
    if (event->type() == QEvent::ContextMenu)
        dropHint();
    return false;
}

// The picture's tooltip only says where the commands are: a list of them
// would cover the cloud.
QString PictureMenu::hint() const
{
    return QString("Rechtsklick: das Menü mit allen Befehlen\n%1: alle Befehle und Tasten")
        .arg(helpAction->shortcut().toString(QKeySequence::NativeText));
}

// Whoever has opened the menu or the overview knows where they are.
void PictureMenu::dropHint()
{
    picture_->setToolTip(QString());
}

// As large as its text where the screen has room, else as large as the
// screen's free area, frame included, and scrolled: on a small or
// high-density screen the button stays in reach.
void PictureMenu::showCommands()
{
    dropHint();
    QWidget* window = picture_->window();
    QDialog overview(window);
    overview.setWindowTitle("Befehle und Tasten");
    auto* text = new QLabel(commandOverview());
    text->setObjectName("overviewText");
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* area = new QScrollArea;
    area->setWidget(text);
    area->setFrameShape(QFrame::NoFrame);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, &overview, &QDialog::accept);
    auto* layout = new QVBoxLayout(&overview);
    layout->addWidget(area);
    layout->addWidget(buttons);

    const int scrollBar = overview.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QMargins margins = layout->contentsMargins();
    const QSize whole(text->sizeHint().width() + scrollBar + margins.left() + margins.right(),
                      text->sizeHint().height() + scrollBar + layout->spacing() + buttons->sizeHint().height() +
                          margins.top() + margins.bottom());
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QRect room = window->screen()->availableGeometry().marginsRemoved(frame);
    overview.resize(whole.boundedTo(room.size())); // Qt centres it on the window, within the screen
    overview.exec();
}
