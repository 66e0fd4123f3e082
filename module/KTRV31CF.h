#pragma once

#include "forms/DoubleCF.h"

class QLabel;

namespace qrv {

class TdmKtrv31;
class TQvBtnDBEdit;
class TQvDBComboBox;
class TQvDBEdit;
class TQvDBText;

// The window of the consolidated statements: the statement's head above, its lines with their amounts below,
// and the browse page of all statements.
class TfrmKtrv31 : public TfrmDouble {
    Q_OBJECT
public:
    explicit TfrmKtrv31(QWidget* owner = nullptr);

    TQvDBEdit *edTC001 = nullptr, *edTC002 = nullptr, *edTC006 = nullptr;
    TQvBtnDBEdit *edTC003 = nullptr, *edTC005 = nullptr, *edTC008 = nullptr;
    TQvDBComboBox *cboTC003 = nullptr, *cboTC004 = nullptr, *cboTC007 = nullptr, *cboTC009 = nullptr;
    TQvDBComboBox *cboTC004G = nullptr, *cboTC007G = nullptr, *cboTC009G = nullptr;
    TQvDBText *txtTC003C = nullptr, *txtTC005C = nullptr;
    QLabel* ImgConfirm = nullptr;

    TdmKtrv31* Ktrv31Module() const;

    TDataModuleClass DataModuleClass() const override;
    void ReadClientConfig() override;
    void AfterOpen() override;
    bool CheckBeforeSave(dataset::ClientDataSet& dataSet) override;
    void FillEmptyBody() override;
    void SetEditMode(int mode) override;

    void edTC002KeyPress(QChar& key);

protected:
    void KeyF2(int& key, QWidget* control) override;
    void KeyF3(int& key, QWidget* control) override;
    void FormKeyPress(QChar& key) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHead();
    // The head field a control edits, by its DataField; empty for the body grid and what is inside it.
    QString headFieldOf(QWidget* control) const;
};

} // namespace qrv
