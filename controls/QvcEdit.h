#pragma once

#include "controls/BoundLabel.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDataLink.h"
#include "platform/widgets/DataAwareControl.h"

#include <QComboBox>
#include <QLineEdit>

#include <functional>

namespace qrv::dataset {
class DataSource;
} // namespace qrv::dataset

namespace qrv {

class TGSpeedButton;

// An edit bound to one field: it shows the field's display text, the edit text while it has the
// focus, and writes what was typed back when it loses the focus or Enter is pressed. It cannot
// be typed into when the field or its data source cannot be changed. Carries a caption label.
class TQvDBEdit : public QLineEdit, public TLabelledControl, public TDataAwareControl {
    Q_OBJECT

public:
    explicit TQvDBEdit(QWidget* parent = nullptr);

    TBoundLabel& BoundLabel() override { return *label_; }
    dataset::DataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(dataset::DataSource* source);
    QString DataField() const override { return link_.FieldName(); }
    void SetDataField(const QString& name);
    dataset::Field* Field() const { return link_.Field(); }
    // The control's own read-only switch; the field and the data source can make it read-only too.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    bool HasDataSet() const override;
    bool ForceFieldText(const QString& text) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void updateReadOnly();
    bool startEditing();
    bool commit();

    dataset::FieldDataLink link_;
    TBoundLabel* label_;
    bool readOnly_ = false;
};

// A field edit with a lookup button beside it: the button gives the edit the focus and asks the
// window for the edit's F2 lookup, unless OnDialog takes the click.
class TQvBtnDBEdit : public TQvDBEdit {
    Q_OBJECT

public:
    explicit TQvBtnDBEdit(QWidget* parent = nullptr);

    TGSpeedButton* Button() const;
    int ButtonSpacing() const { return buttonSpacing_; }
    void SetButtonSpacing(int spacing);
    int GlyphIndex() const;
    void SetGlyphIndex(int index);
    QString ButtonHint() const;
    void SetButtonHint(const QString& hint);

    std::function<void(TQvBtnDBEdit* sender)> OnDialog;

private:
    void buttonClicked();

    TGSpeedButton* button_;
    int buttonSpacing_ = 2;
};

// A combo box bound to one field, listing "display<TAB>stored value" items: it shows the display
// text of the field's stored value and writes the stored value of the item the user picks.
class TQvDBComboBox : public QComboBox, public TLabelledControl, public TDataAwareComboBox {
    Q_OBJECT

public:
    explicit TQvDBComboBox(QWidget* parent = nullptr);

    TBoundLabel& BoundLabel() override { return *label_; }
    void SetDataSource(dataset::DataSource* source);
    dataset::DataSource* DataSource() const { return link_.DataSource(); }
    QString DataField() const override { return link_.FieldName(); }
    void SetDataField(const QString& name);
    dataset::Field* Field() const { return link_.Field(); }
    // The items as lines "display<TAB>stored value".
    QStringList MappedItems() const;
    void SetMappedItems(const QStringList& items);

    bool HasDataSet() const override;
    bool ForceFieldText(const QString& text) override;
    void SetItemsText(const QString& text) override;
    // A read-only combo box only shows its field: it opens no list and takes no keys or wheel turns.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showField();
    void picked(int index);

    dataset::FieldDataLink link_;
    TBoundLabel* label_;
    bool readOnly_ = false;
};

// A plain combo box with a caption label.
class TQvComboBox : public QComboBox, public TLabelledControl {
    Q_OBJECT

public:
    explicit TQvComboBox(QWidget* parent = nullptr);
    TBoundLabel& BoundLabel() override { return *label_; }

private:
    TBoundLabel* label_;
};

} // namespace qrv
