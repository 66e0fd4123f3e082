#pragma once

#include "platform/dataset/FieldDataLink.h"

#include <QLabel>

namespace qrv::dataset {
class DataSource;
class Field;
} // namespace qrv::dataset

namespace qrv {

// A label showing the display text of one field of the current record; it cannot be typed into.
class TQvDBText : public QLabel {
    Q_OBJECT

public:
    explicit TQvDBText(QWidget* parent = nullptr);

    dataset::DataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(dataset::DataSource* source);
    QString DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name);
    dataset::Field* Field() const { return link_.Field(); }

private:
    void showField();

    dataset::FieldDataLink link_;
};

} // namespace qrv
