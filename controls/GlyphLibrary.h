#pragma once

#include <QPixmap>

#include <memory>

namespace qrv {

// The glyph bitmaps of the suite's buttons, by number (1 … MaxBmpId). A bitmap holding several
// images of one glyph (normal, disabled …) lays them side by side, each as wide as it is high.
class TGlyphLibrary {
public:
    virtual ~TGlyphLibrary() = default;
    virtual int MaxBmpId() const = 0;
    // The bitmap of that number; a null pixmap when it cannot be loaded. Raises when the library fails.
    virtual QPixmap LoadBmp(int id) const = 0;

    // The library the buttons use; by default one that draws its glyphs.
    static const TGlyphLibrary& Current();
    // Installs another library (tests); null goes back to the drawn one. Answers the previous one.
    static std::shared_ptr<const TGlyphLibrary> Install(std::shared_ptr<const TGlyphLibrary> library);
};

// The check-box images of the grids, drawn once.
QPixmap CheckBoxBitmap(bool checked);

} // namespace qrv
