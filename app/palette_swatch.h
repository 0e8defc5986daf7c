#pragma once

#include "palettes.h"

#include <QImage>
#include <QStyledItemDelegate>

// A palette's colours as a strip, left to right the entries a rotation
// shows (1 to 255).
QImage PaletteSwatch(const fluxel::Palette& palette, int width, int height);

// The palette list's rows: the name, and at the row's right end the strip
// of colours the entry holds in SwatchRole.
class PaletteSwatchDelegate : public QStyledItemDelegate {
public:
    static constexpr int SwatchRole = Qt::UserRole + 2;
    static constexpr int SwatchWidth = 48;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
