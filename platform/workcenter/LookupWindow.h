#pragma once

#include "platform/Export.h"
#include "platform/automation/Variant.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace qrv::workcenter {

// The lookup window: the rows of one lookup under its captions, narrowed by a filter as the user
// types. Enter, a double click or OK picks the current row; with several rows allowed, the rows
// ticked in the first column are picked (the current one when none is ticked).
class QRV_EXPORT LookupWindow : public QDialog, public dialogs::ModalWindow {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QStringList captions;     // one per column; columns without one show their name
        QStringList columns;      // the column names, in the order of each row
        QList<QVariantList> rows; // values in column order
        bool multiSelect = false;
        QString filter; // initial filter text
        // What the codes of a column mean, by upper-case column name: value → text. The rows keep the codes.
        QHash<QString, QHash<QString, QString>> valueTexts{};
    };

    explicit LookupWindow(Content content, QWidget* parent = nullptr);

    QString WindowName() const override { return QStringLiteral("F2GetData"); }
    int Execute() override;

    // The picked rows, in the order they were listed; empty until the window is accepted.
    const QList<QVariantList>& ChosenRows() const { return chosen_; }
    QLineEdit* FilterEdit() const { return filterEdit_; }
    QTableView* Grid() const { return grid_; }
    // Rows the filter lets through.
    int VisibleRowCount() const;
    // Ticks or unticks the visible row (several rows allowed only).
    void SetRowChecked(int visibleRow, bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter(const QString& text);
    void toggleCurrent();
    void pick();
    void updateCount();

    Content content_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* proxy_;
    QLineEdit* filterEdit_;
    QTableView* grid_;
    QLabel* countLabel_;
    QList<QVariantList> chosen_;
};

} // namespace qrv::workcenter
