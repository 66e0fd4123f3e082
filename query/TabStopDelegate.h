#pragma once

#include <QStyledItemDelegate>

namespace qrv {

// Draws lines made of a padded caption, a TAB and a field name in two columns: the tab goes to the next tab
// stop, so every field name starts at the same place whatever the caption's width.
class TTabStopDelegate : public QStyledItemDelegate {
public:
    // role: where the whole line is kept when the item shows less (the display text otherwise); chinese: the
    // captions are in a Chinese code page.
    TTabStopDelegate(QObject* parent, int role, bool chinese);

    // Tab stops every 6 average characters (10 for other captions); rows as high as "测试" and a little.
    static qreal TabStopDistance(const QFontMetrics& metrics, bool chinese);
    static int RowHeight(const QFontMetrics& metrics, bool chinese);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString line(const QModelIndex& index) const;
    int role_;
    bool chinese_;
};

} // namespace qrv
