/*
 * Shows a numbered glyph on a flat tool button that takes no focus. SetGlyphIndex first shows the
 * number as the caption, then swaps in the first square image of the library bitmap when one
 * loads. Index 0 clears the glyph.
 */
#include "controls/GSpdBtn.h"

#include "controls/ControlErrors.h"
#include "controls/GlyphLibrary.h"

#include <stdexcept>

namespace qrv {

TGSpeedButton::TGSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TGSpeedButton::SetGlyphIndex(int index)
{
    if (index == glyphIndex_)
        return;
    glyphIndex_ = index;
    // The number stays as the caption until a glyph replaces it.
    setText(QString::number(index));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setIcon(QIcon());
    numGlyphs_ = 0;
    if (index == 0)
        return;
    QPixmap bmp;
    // Any failure inside the library becomes a single error box, and the button keeps its number
    // caption.
    const bool loaded = RunGuarded([&] {
        try {
            const TGlyphLibrary& library = TGlyphLibrary::Current();
            if (index <= library.MaxBmpId())
                bmp = library.LoadBmp(index);
        } catch (...) {
            throw std::runtime_error("读取 BMP 发生错误");
        }
    });
    if (!loaded || bmp.isNull() || bmp.height() <= 0)
        return;
    // Example: a 48 by 16 bitmap holds 3 glyphs, and the icon is its left 16 by 16 square.
    numGlyphs_ = qMax(1, bmp.width() / bmp.height());
    setText(QString());
    setIcon(QIcon(bmp.copy(0, 0, bmp.height(), bmp.height())));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace qrv
