#pragma once

#include <QToolButton>

namespace qrv {

// A flat button showing a glyph of the glyph library by number.
class TGSpeedButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(int HintIndex READ HintIndex WRITE SetHintIndex)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs)

public:
    explicit TGSpeedButton(QWidget* parent = nullptr);

    int GlyphIndex() const { return glyphIndex_; }
    void SetGlyphIndex(int index);
    int HintIndex() const { return hintIndex_; }
    void SetHintIndex(int index) { hintIndex_ = index; }
    // Images in the glyph bitmap; 0 when the button shows no glyph.
    int NumGlyphs() const { return numGlyphs_; }
    bool HasGlyph() const { return numGlyphs_ > 0; }

private:
    int glyphIndex_ = 0;
    int hintIndex_ = 0;
    int numGlyphs_ = 0;
};

} // namespace qrv
