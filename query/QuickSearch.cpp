/*
 * Installs a grid quick-search routine on TfrmBase. The first call for a form builds a
 * TqvSearchDialog named qvSearchDialog1 as the form's child, with Chinese texts and hooks. Later
 * calls find that dialog again and only point it at the grid asked for before Execute. The hooks
 * pass texts through the form's converter when it has one and preselect the grid's current column.
 * They report a blank search text or a miss with message E 000032, and move the grid to the column
 * of the chosen field.
 */
#include "query/QuickSearch.h"

#include "controls/FDBGrid.h"
#include "forms/BaseCF.h"
#include "language/CodeConverter.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/DataSetTableModel.h"
#include "query/QvSearch.h"
#include "server/Brokers.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QToolBar>

namespace qrv {

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The form's Chinese texts of the search dialog.
TQvUserIntl* makeUserIntl(TfrmBase& form)
{
    auto* intl = new TQvUserIntl(&form);
    intl->setObjectName(QStringLiteral("QvUserIntl1"));
    QFont font(text("宋体"));
    font.setPixelSize(13);
    intl->DialogFont = font;
    intl->UserMessages.SearchedTextBlank = text("查找的值不可为空。");
    // %s is not a printf format here: AfterSearch replaces it with the searched text.
    intl->UserMessages.SearchedTextNotFound = text("\"%s\"没有找到");
    TQvUserDialogInfo& info = intl->UserDialogInfo;
    info.BtnClose = text("关闭(&O)");
    info.BtnNext = text("下一个(&N)");
    info.ChkCaseSentitive = text("区分大小写(&C)");
    info.ChkWholeWords = text("全字匹配(&W)");
    info.GrpDirection = text("方向");
    info.GrpFields = text("字段(&S)");
    info.GrpOptions = text("选项");
    info.GrpOrigin = text("区域");
    info.LblSearchText = text("查找的值(&T)");
    info.RbBackward = text("向上(&B)");
    info.RbForward = text("向下(&D)");
    info.RbFromCursor = text("从当前位置查找(&F)");
    info.RbFromBeginning = text("从头开始查找(&E)");
    return intl;
}

TqvSearchDialog* makeSearchDialog(TfrmBase& form)
{
    auto* search = new TqvSearchDialog(&form);
    search->setObjectName(QStringLiteral("qvSearchDialog1"));
    search->Caption = text("快速定位");
    search->ShowMessages = false;
    search->UserIntl = makeUserIntl(form);
    TfrmBase* owner = &form;
    // Texts go through the form's QvConverter only when one is set, and are otherwise left as they
    // are.
    const auto ui = [owner](const QString& source) {
        return owner->QvConverter ? owner->QvConverter->TextToUi(source) : source;
    };
    search->OnInitDialog = [owner, search, ui](TfrmSearchDlg& dialog) {
        if (owner->ToolBar1)
            dialog.setFont(owner->ToolBar1->font());
        dialog.SetCaption(ui(text("快速定位")));
        // Every button, label and group title in the dialog is converted in place each time this
        // hook runs.
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
            button->setText(ui(button->text()));
        for (QLabel* label : dialog.findChildren<QLabel*>())
            label->setText(ui(label->text()));
        for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
            group->setTitle(ui(group->title()));
        // The column the user stands on is the one searched unless another is chosen.
        if (TFDBGrid* grid = search->SearchGrid)
            if (const dataset::Field* field = grid->Model()->FieldAt(grid->currentIndex().column()))
                dialog.SelectLabel(field->DisplayLabel());
    };
    search->BeforeSearch = [owner, search, ui](TfrmSearchDlg& dialog, bool&) {
        // A nonblank text passes untouched; a blank one is reported and then Abort is called.
        if (!dialog.SearchText().isEmpty())
            return;
        owner->Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000032"),
                                  {ui(search->UserIntl->UserMessages.SearchedTextBlank)});
        Abort();
    };
    search->AfterSearch = [owner, search, ui](TfrmSearchDlg& dialog, bool& found) {
        if (found)
            return;
        owner->Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000032"),
                                  {ui(search->UserIntl->UserMessages.SearchedTextNotFound)
                                       .replace(QLatin1String("%s"), dialog.SearchText())});
    };
    search->OnSelectField = [search](TfrmSearchDlg&, const QString& fieldName, const QString&) {
        TFDBGrid* grid = search->SearchGrid;
        dataset::ClientDataSet* dataSet = grid ? grid->DataSet() : nullptr;
        if (!dataSet)
            return;
        const int column = grid->Model()->ColumnOf(dataSet->FindField(fieldName));
        if (column >= 0)
            grid->setCurrentIndex(grid->model()->index(qMax(0, grid->Model()->CurrentRow()), column));
    };
    return search;
}

void runQuickSearch(TfrmBase& form, TFDBGrid& grid)
{
    auto* search = form.findChild<TqvSearchDialog*>(QStringLiteral("qvSearchDialog1"));
    if (!search)
        search = makeSearchDialog(form);
    // Set on every call, so the form's one dialog searches whichever grid asked last.
    search->SearchGrid = &grid;
    search->Execute();
}

} // namespace

void InstallQuickSearch()
{
    // Until this runs, TfrmBase::SearchDialog does not point at runQuickSearch.
    TfrmBase::SearchDialog = runQuickSearch;
}

} // namespace qrv
