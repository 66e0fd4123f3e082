#pragma once

#include "forms/SingleCF.h"

class QSplitter;

namespace qrv {

class TdmDouble;

// The window of every head–body document: the head pages above, the body grid below, one save for
// head and lines, the rule for documents without lines, the first line of an empty body, line deletion
// by key, the re-query of the current document, body sorting and the head and body counters.
class TfrmDouble : public TfrmSingle {
    Q_OBJECT
public:
    explicit TfrmDouble(QWidget* owner = nullptr);
    ~TfrmDouble() override;

    TdmDouble* DoubleModule() const;

    QSplitter* sprBody = nullptr;
    QWidget* pnlFoot = nullptr;
    QTabWidget* pgBody = nullptr;
    QWidget* tbsBody1 = nullptr;
    TFDBGrid* gdBody1 = nullptr;
    QToolButton *btnConfirm = nullptr, *btnUnConfirm = nullptr, *btnInvalid = nullptr, *btnAttach = nullptr;
    QAction *miConfirm = nullptr, *miUnConfirm = nullptr, *miInvalid = nullptr, *miBodyToExcel = nullptr,
            *miBodyToExcel2 = nullptr, *miBBConfirm = nullptr, *miBBCancelConfirm = nullptr;

    // 0 no check, 1 ask, 2 refuse: saving a document without lines.
    int BodyRequiredMode = 0;
    int HeadPageHeight = 0;
    bool LastSaveFailed = false;
    // Right after a save the current document is re-opened by its key alone.
    bool JustSaved = false;

    bool DoAdd(bool reset) override;
    bool DoModify() override;
    // The head grid's colours and the body columns'.
    QStringList ColorParts() const override { return {QStringLiteral("head"), QStringLiteral("body")}; }
    bool DoDelete(bool ask) override;
    bool DoQuery() override;
    void SetQuerySources(TQueryByExample& dialog) override;
    bool DoSave() override;
    bool CheckBeforeSave(dataset::ClientDataSet& dataSet) override;
    void ReadDocumentDescription() override;
    void BindUserDefinedFields() override;
    void ShowModeText(int kind) override;
    void UpdateCommandStates() override;
    void AfterConnect() override;
    void QueryWith(dataset::ClientDataSet& dataSet, const QString& condition, const QString& order) override;

    // Shows the browse page alone, or the head page of its remembered height above the body, with the
    // counters of what is shown.
    void LayoutPages();
    // The editors of the user-defined body columns, as the layout document describes them: a drop-down list
    // for "Combo" columns, a lookup edit (F2) for the others.
    void PrepareBodyUdfColumns();
    // The lookup button of a body column's editor: the F2 of the body grid.
    void BodyCustomDlg(QWidget* control);
    // Re-opens the current document (and those after it) from the server.
    void RequeryCurrent();
    // The condition RequeryCurrent uses.
    QString RequeryCondition(bool keyOnly) const;
    virtual void AfterSave() {}
    // The text the message centre gets for the current document.
    QString MessageCentreText() const;
    void QvPagerClick();

    // What the data module asks of its window.
    TLayoutGrid* BodyLayoutGrid() override;
    bool BodyPageVisible() const override;
    void FocusFirstBodyColumn() override;
    void BodyChanged() override { LayoutPages(); }

    void ReadClientConfig() override;
    // The attachment command: the document's attachments, and its image (16, or 17 when there are some).
    void btnAttachClick();
    int AttachmentImage() const;

    void gdBody1Enter();
    // Entering the body of a document without lines: an empty first line to type into.
    virtual void FillEmptyBody();
    void gdBody1Exit();
    void gdBody1TitleButtonClick(int column);
    void miBodyToExcelClick();
    void miBodyToExcel2Click();

protected:
    void DoShow() override;
    void KeyF2(int& key, QWidget* control) override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    void FormKeyPress(QChar& key) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDouble();
    void moveToBody();
    void deleteLine();
    void afterEditCommand(bool modify);
    bool bodyEditable() const;
    void placeHead();
    bool bodyFocused_ = false;
};

} // namespace qrv
