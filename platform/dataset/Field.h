#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/FieldEvents.h"
#include "platform/dataset/Schema.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace qrv::dataset {

class ClientDataSet;

// A column of a dataset as its users see it: name, label, width, visibility, formats, and the
// value of the current record in any of the usual conversions. A field declared by a data
// module before its dataset opens is persistent and binds to the packet's column of the same
// name; otherwise the dataset creates one per column when it opens. The objectName is the
// field name, so named properties and findChild reach fields.
class QRV_EXPORT Field : public QObject, public FieldEvents {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
    Q_PROPERTY(QString DisplayName READ DisplayName)
    Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE SetDisplayWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(int Index READ Index WRITE SetIndex)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
    Q_PROPERTY(QString EditFormat READ EditFormat WRITE SetEditFormat)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(qrv::dataset::FieldKind FieldKind READ FieldKind WRITE SetFieldKind)
    Q_PROPERTY(qrv::dataset::FieldType DataType READ DataType)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString DisplayText READ DisplayText)
    Q_PROPERTY(bool IsNull READ IsNull)

public:
    ~Field() override;

    dataset::FieldType DataType() const { return dataType_; }
    StorageKind Storage() const { return StorageOf(dataType_); }
    ClientDataSet* DataSet() const { return dataSet_; }
    // Makes the field one of the dataset's declared fields (the dataset must be closed).
    void SetDataSet(ClientDataSet* dataSet);

    QString FieldName() const { return objectName(); }
    void SetFieldName(const QString& name);
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? FieldName() : displayLabel_; }
    void SetDisplayLabel(const QString& label);
    // The label when one is set, else the field name: what messages name.
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const { return displayWidth_ >= 0 ? displayWidth_ : DefaultDisplayWidth(); }
    void SetDisplayWidth(int width);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    // Position among the dataset's fields; -1 without a dataset.
    int Index() const;
    void SetIndex(int index);
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask) { editMask_ = mask; }
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format);
    QString EditFormat() const { return editFormat_; }
    void SetEditFormat(const QString& format) { editFormat_ = format; }
    int Size() const { return size_; }
    void SetSize(int size);
    dataset::FieldKind FieldKind() const { return kind_; }
    void SetFieldKind(dataset::FieldKind kind);
    // Created by the dataset from the packet's columns, and destroyed when it closes.
    bool IsDynamic() const { return dynamic_; }
    // 1-based column of a data field, 0 for calculated and lookup fields.
    int FieldNo() const { return column_ + 1; }

    // A lookup field shows LookupResultField of the LookupDataSet row whose LookupKeyFields
    // equal this dataset's KeyFields (names separated by ";").
    ClientDataSet* LookupDataSet() const;
    void SetLookupDataSet(ClientDataSet* dataSet);
    QString LookupKeyFields() const { return lookupKeyFields_; }
    void SetLookupKeyFields(const QString& names) { lookupKeyFields_ = names; }
    QString LookupResultField() const { return lookupResultField_; }
    void SetLookupResultField(const QString& name) { lookupResultField_ = name; }
    QString KeyFields() const { return keyFields_; }
    void SetKeyFields(const QString& names) { keyFields_ = names; }

    bool IsNull() const;
    // The value in its column's type (QString, qlonglong, double, bool, QDate, QTime,
    // QDateTime, QByteArray) or Null.
    QVariant Value() const { return AsVariant(); }
    void SetValue(const QVariant& value) { SetAsVariant(value); }
    QVariant AsVariant() const;
    // Null or Empty clears the field; anything else is converted to the field's type.
    void SetAsVariant(const QVariant& value);
    // The value the current record had when it was read from the provider.
    QVariant OldValue() const;

    QString AsString() const;
    void SetAsString(const QString& text);
    int AsInteger() const;
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value) { SetAsFloat(value); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& value);

    // The edit text (EditFormat), the display text (DisplayFormat), both through OnGetText.
    QString Text() const;
    QString DisplayText() const;
    // Through OnSetText when set, else the field's own conversion of text.
    void SetText(const QString& text);
    void Clear();
    bool CanModify() const;
    // Asks the controls bound to the field to take the focus.
    void FocusControl();

protected:
    Field(dataset::FieldType type, QObject* parent);

    // Converts any value to the column's storage variant; raises DatabaseError when it cannot.
    virtual QVariant ToStorage(const QVariant& value) const;
    // What SetAsString stores: the text for text fields, else the converted text (blank: Null).
    virtual QVariant FromText(const QString& text) const;
    // What AsString answers for a stored value.
    virtual QString ToText(const QVariant& stored) const;
    // Text and DisplayText before OnGetText.
    virtual QString FormatText(const QVariant& stored, bool display) const;
    // Refuses a value the field cannot hold (too long, out of range) with a DatabaseError.
    virtual void CheckValue(const QVariant& stored) const;
    virtual int DefaultDisplayWidth() const { return 10; }

    [[noreturn]] void ConversionError(const QVariant& value, const QString& what) const;
    QVariant StoredValue() const;
    // The write path of every assignment: state and read-only checks, CheckValue, OnValidate,
    // then the dataset stores the value, runs OnChange and tells its controls.
    void Store(const QVariant& stored);

private:
    friend class ClientDataSet;
    ClientDataSet* requireDataSet() const;

    dataset::FieldType dataType_;
    ClientDataSet* dataSet_ = nullptr;
    QString displayLabel_;
    int displayWidth_ = -1;
    bool visible_ = true;
    bool readOnly_ = false;
    bool required_ = false;
    QString editMask_;
    QString displayFormat_;
    QString editFormat_;
    int size_ = 0;
    dataset::FieldKind kind_ = dataset::FieldKind::Data;
    bool dynamic_ = false;
    int column_ = -1;   // column of the packet, for data fields of an open dataset
    int calcSlot_ = -1; // slot in the calculated values, for calculated fields
    QPointer<QObject> lookupDataSet_;
    QString lookupKeyFields_;
    QString lookupResultField_;
    QString keyFields_;
    bool validating_ = false;
    QVariant validatingValue_;
};

} // namespace qrv::dataset
