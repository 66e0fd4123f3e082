#pragma once

#include "platform/widgets/LayoutGrid.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTableView>

#include <memory>

namespace qrv::dataset {
class ClientDataSet;
class DataSource;
} // namespace qrv::dataset

namespace qrv {

class DataSetTableModel;
class StripesPainter;

// The three row colours of a striped grid; a change repaints the grid.
class TFDBGridColors : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor OddRecColor READ OddRecColor WRITE SetOddRecColor)
    Q_PROPERTY(QColor EvenRecColor READ EvenRecColor WRITE SetEvenRecColor)
    Q_PROPERTY(QColor FocusRecColor READ FocusRecColor WRITE SetFocusRecColor)

public:
    explicit TFDBGridColors(QObject* parent = nullptr);
    QColor OddRecColor() const { return odd_; }
    void SetOddRecColor(const QColor& c);
    QColor EvenRecColor() const { return even_; }
    void SetEvenRecColor(const QColor& c);
    QColor FocusRecColor() const { return focus_; }
    void SetFocusRecColor(const QColor& c);

signals:
    void Changed();

private:
    QColor odd_ = QColor(251, 255, 236);
    QColor even_ = QColor(206, 249, 231);
    QColor focus_ = QColor(183, 220, 242);
};

// The data grid of the document windows: rows striped by record number with the current record
// in a third colour, the empty area below the rows painted as further stripes, check-box cells
// drawn with two bitmaps, and a click below the last row that appends a record.
class TFDBGrid : public QTableView, public TLayoutGrid {
    Q_OBJECT
    Q_PROPERTY(bool GrawGridInBlank READ GrawGridInBlank WRITE SetGrawGridInBlank)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool AllowInsert READ AllowInsert WRITE SetAllowInsert)

public:
    explicit TFDBGrid(QWidget* parent = nullptr);
    ~TFDBGrid() override;

    dataset::DataSource* DataSource() const;
    void SetDataSource(dataset::DataSource* source);
    dataset::ClientDataSet* DataSet() const;
    DataSetTableModel* Model() const { return model_; }
    TFDBGridColors* GridColors() const { return colors_; }
    bool GrawGridInBlank() const { return blank_; }
    void SetGrawGridInBlank(bool paint);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool AllowInsert() const { return allowInsert_; }
    void SetAllowInsert(bool allow) { allowInsert_ = allow; }
    // The stripe colour of a record number (from 1), the colour a blank row below it takes after it.
    QColor RecordColor(int recNo) const;

    QString GridName() const override { return objectName(); }
    QStringList FieldNames() const override;
    QObject* FieldByName(const QString& name) const override;
    bool IsMemoField(const QObject* field) const override;
    bool ForceFieldText(const QString& fieldName, const QString& text) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void attachStripes();
    void applyColors();
    void fitColumns();
    void paintBlank();
    void clickBelowRows(const QPoint& pos);

    DataSetTableModel* model_;
    std::shared_ptr<StripesPainter> stripes_;
    QPointer<dataset::ClientDataSet> stripesFor_;
    TFDBGridColors* colors_;
    bool blank_ = true;
    bool readOnly_ = false;
    bool allowInsert_ = true;
};

} // namespace qrv
