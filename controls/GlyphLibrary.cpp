/*
 * Supplies the default glyph library and the grid check-box bitmaps. A function-local shared
 * pointer holds the installed library: Current dereferences it, and Install swaps it, going back
 * to the drawn library when given null. DrawnGlyphs paints each 16 by 16 glyph on request, with
 * one image per bitmap.
 */
#include "controls/GlyphLibrary.h"

#include <QPainter>
#include <QPainterPath>

namespace qrv {

namespace {

constexpr int kGlyphSize = 16;
constexpr int kGlyphCount = 12;

// Simple drawn glyphs: the lookup glyph (8) is a magnifier, the others numbered squares.
class DrawnGlyphs final : public TGlyphLibrary {
public:
    int MaxBmpId() const override { return kGlyphCount; }

    QPixmap LoadBmp(int id) const override
    {
        // Ids outside 1 to 12 give a null pixmap, which the speed button treats as no glyph.
        if (id < 1 || id > kGlyphCount)
            return QPixmap();
        QPixmap bmp(kGlyphSize, kGlyphSize);
        bmp.fill(Qt::transparent);
        QPainter p(&bmp);
        p.setRenderHint(QPainter::Antialiasing);
        if (id == 8) {
            p.setPen(QPen(QColor(40, 70, 140), 2));
            p.drawEllipse(QRectF(2, 2, 8, 8));
            p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        } else {
            p.setPen(QColor(60, 60, 60));
            p.drawRect(2, 2, 11, 11);
            p.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, QString::number(id));
        }
        return bmp;
    }
};

std::shared_ptr<const TGlyphLibrary>& installed()
{
    // The library is built on first use. Returning a reference lets Install replace it in place.
    static std::shared_ptr<const TGlyphLibrary> library = std::make_shared<DrawnGlyphs>();
    return library;
}

} // namespace

const TGlyphLibrary& TGlyphLibrary::Current()
{
    return *installed();
}

std::shared_ptr<const TGlyphLibrary> TGlyphLibrary::Install(std::shared_ptr<const TGlyphLibrary> library)
{
    std::shared_ptr<const TGlyphLibrary> previous = installed();
    installed() = library ? std::move(library) : std::make_shared<DrawnGlyphs>();
    // The caller gets the replaced library and can install it again to restore it.
    return previous;
}

QPixmap CheckBoxBitmap(bool checked)
{
    // Draws a 13 by 13 box with a one-pixel frame, adding a tick when checked.
    QPixmap bmp(13, 13);
    bmp.fill(Qt::transparent);
    QPainter p(&bmp);
    p.setPen(QColor(28, 81, 128));
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 12, 12);
    if (checked) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(33, 161, 33), 2));
        QPainterPath tick;
        tick.moveTo(3, 6.5);
        tick.lineTo(5.5, 9);
        tick.lineTo(10, 3.5);
        p.drawPath(tick);
    }
    return bmp;
}

} // namespace qrv
