/*
 * Paints each item as one unwrapped line with tab stops, so tab-separated parts line up in
 * columns, and gives every row a height taken from the font. The style draws everything but the
 * text, then the delegate draws the text itself, clipped to the row. The line comes from the given
 * role when that holds non-empty text, else from the display text.
 */
#include "query/TabStopDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextOption>

namespace qrv {

TTabStopDelegate::TTabStopDelegate(QObject* parent, int role, bool chinese)
    : QStyledItemDelegate(parent), role_(role), chinese_(chinese)
{
}

qreal TTabStopDelegate::TabStopDistance(const QFontMetrics& metrics, bool chinese)
{
    // e.g. an average character width of 7 px gives stops every 42 px when chinese, else every 70
    // px.
    return qreal(metrics.averageCharWidth()) * (chinese ? 6 : 10);
}

int TTabStopDelegate::RowHeight(const QFontMetrics& metrics, bool chinese)
{
    // Height of a sample text's bounding box plus 2 px (chinese) or 5 px margin.
    return chinese ? metrics.boundingRect(QStringLiteral("测试")).height() + 2
                   : metrics.boundingRect(QStringLiteral("Test")).height() + 5;
}

QString TTabStopDelegate::line(const QModelIndex& index) const
{
    const QVariant whole = index.data(role_);
    return whole.isValid() && !whole.toString().isEmpty() ? whole.toString() : index.data(Qt::DisplayRole).toString();
}

void TTabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = line(index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The text starts where the style puts it and runs to the end of the row.
    opt.text = text;
    // Text starts 2 px right of where the style puts it and ends 2 px before the item's right
    // edge, ignoring the style's own text width.
    QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, 0, 0);
    textRect.setRight(opt.rect.right() - 2);
    // Background, selection, check box and focus as the style draws them; the text with its tab stops here.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setTabStopDistance(TabStopDistance(opt.fontMetrics, chinese_));
    textOption.setWrapMode(QTextOption::NoWrap);
    painter->save();
    painter->setFont(opt.font);
    // Pen follows the item state: disabled colours when not enabled, highlighted text when
    // selected.
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                      opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // Clipped so a long line never spills into the next cell.
    painter->setClipRect(textRect);
    painter->drawText(textRect, text, textOption);
    painter->restore();
}

QSize TTabStopDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Width from the base class, but the height is fixed by RowHeight whatever the content.
    size.setHeight(RowHeight(option.fontMetrics, chinese_));
    return size;
}

} // namespace qrv
