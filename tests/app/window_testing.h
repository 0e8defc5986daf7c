#pragma once

// Helpers for tests that drive the main window on Qt's offscreen platform.

#include "control_strip.h"
#include "generator.h"
#include "test_support.h"
#include "main_window.h"
#include "palettes.h"
#include "picture_defaults.h"
#include "picture_view.h"
#include "render.h"
#include "render_command.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fluxel::testing_support {

// The picture the map makes through the palette and index table, as Qt
// shows it.
inline QImage ExpectedPicture(const HeightMap& map, const Palette& palette,
                              const IndexTable& indexOfValue = StaticIndexTable())
{
    QImage picture(map.Width, map.Height, QImage::Format_RGB32);
    for (int y = 0; y < map.Height; ++y)
        for (int x = 0; x < map.Width; ++x) {
            const std::size_t entry = 3 * std::size_t(indexOfValue[map.at(x, y)]);
            picture.setPixel(x, y, qRgb(palette[entry], palette[entry + 1], palette[entry + 2]));
        }
    return picture;
}

// A new main window, shown and exposed; null if it never was.
inline std::unique_ptr<MainWindow> ShownMainWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

// The window's controls, by their object names.
template <typename Control>
Control* FindControl(const MainWindow& window, const char* name)
{
    auto* control = window.findChild<Control*>(name);
    if (!control)
        qFatal("the window has no control named %s", name);
    return control;
}
inline QLineEdit* FactorEdit(const MainWindow& window) { return FindControl<QLineEdit>(window, "factorEdit"); }
inline QComboBox* PaletteBox(const MainWindow& window) { return FindControl<QComboBox>(window, "paletteBox"); }
inline QPushButton* RenderButton(const MainWindow& window) { return FindControl<QPushButton>(window, "renderButton"); }
inline QPushButton* RotationButton(const MainWindow& window)
{
    return FindControl<QPushButton>(window, "rotationButton");
}
inline QTimer* RotationTimer(const MainWindow& window) { return FindControl<QTimer>(window, "rotationTimer"); }
inline PictureView* PictureArea(const MainWindow& window) { return window.findChild<PictureView*>(); }

// The picture's context-menu command of that text.
inline QAction* PictureCommand(const MainWindow& window, const QString& text)
{
    for (QAction* action : PictureArea(window)->actions())
        if (action->text() == text)
            return action;
    qFatal("no command %s", qPrintable(text));
}
// The text field of a line edit or an editable combo box.
inline QLineEdit* TextField(QWidget* control)
{
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->lineEdit();
    return qobject_cast<QLineEdit*>(control);
}

// What the picture area shows on screen: the pixels in the window's
// backing store.
inline QImage ShownPicture(MainWindow& window)
{
    const QRect area = PictureArea(window)->geometry();
    return window.screen()
        ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

inline QImage AsImage(const RgbPicture& picture)
{
    return QImage(picture.Rgb.data(), picture.Width, picture.Height, 3 * picture.Width, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

inline std::vector<std::string> Words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Runs the fluxel-render command that a saved picture records, writing to
// another file, and reads what it made; an empty picture if it failed.
inline RgbPicture RemadeFromItsCommand(const RgbPicture& saved, const std::string& output)
{
    std::vector<std::string> command = Words(saved.Texts.at("Command"));
    if (command.size() < 2 || command.front() != "fluxel-render")
        return {};
    command.erase(command.begin());
    command.back() = output;
    std::ostringstream out, err;
    if (RunRenderCommand(command, out, err) != 0)
        return {};
    return ReadPng(output);
}

// Answers the next modal message box, keeping its text, so that a test can
// go on past code that shows one: with the given button, else the default
// one, once the box has been up for the given time; whenShown runs when the
// box is first seen.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::NoButton, int afterMilliseconds = 0,
                                std::function<void()> whenShown = {})
    {
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, [=, this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (Text.isNull()) {
                Text = box->text();
                if (whenShown)
                    whenShown();
                Shown.start();
            }
            if (Shown.elapsed() < afterMilliseconds)
                return;
            Poll.stop();
            (answer != QMessageBox::NoButton ? box->button(answer) : box->defaultButton())->click();
        });
        Poll.start();
    }
    QString Text;

private:
    QTimer Poll;
    QElapsedTimer Shown;
};

// The overview of commands and keys as F1 shows it: its text, where it lay
// with its frame, and whether its button lay on the screen too.
struct ShownOverview {
    QString Text;
    QRect Frame;
    bool ButtonOnScreen = false;
};

// Presses F1 and closes the overview that comes up with its button.
inline ShownOverview ShowCommandOverview(MainWindow& window)
{
    ShownOverview shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->windowTitle() != "Befehle und Tasten")
            return;
        poll.stop();
        if (auto* text = dialog->findChild<QLabel*>("overviewText"))
            shown.Text = text->text();
        shown.Frame = dialog->frameGeometry();
        QAbstractButton* button = dialog->findChild<QDialogButtonBox*>()->buttons().front();
        shown.ButtonOnScreen = dialog->screen()->availableGeometry().contains(
            QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
        button->click();
    });
    poll.start();
    QTest::keyClick(&window, Qt::Key_F1);
    return shown;
}

} // namespace fluxel::testing_support
