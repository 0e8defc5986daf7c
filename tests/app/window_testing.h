#pragma once

// Helpers for tests that drive the main window on Qt's offscreen platform.

#include "generator.h"
#include "main_window.h"
#include "palettes.h"
#include "render.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>

namespace fluxel::testing_support {

inline HeightMap GeneratedMap(int width, int height, std::int32_t factor, std::uint32_t seed)
{
    HeightMap map(width, height);
    RandomSource random{seed};
    GenerateMap(map, random, factor, width < height);
    return map;
}

inline Palette StoredPalette(const std::string& name)
{
    Palette palette;
    LoadStoredPalette(palette, name);
    return palette;
}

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

// What the picture area shows when it is painted.
inline QImage ShownPicture(TForm1& form)
{
    return form.PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Answers the next modal message box with its default button, keeping its
// text, so that a test can go on past code that shows one.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer()
    {
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            Text = box->text();
            Poll.stop();
            box->defaultButton()->click();
        });
        Poll.start();
    }
    QString Text;

private:
    QTimer Poll;
};

} // namespace fluxel::testing_support
