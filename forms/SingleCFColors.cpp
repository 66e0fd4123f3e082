/*
 * Colours the window's controls by conditions kept in a per-program configuration row and lets the
 * user query by them. LoadColorConditions fetches that row, has the installed factory build a
 * TFormColors from it, and lists its conditions in a drop-down menu under the colour button. That
 * step must come first: every other member here does nothing while colors_ is null. Conditions
 * chosen in the dialog or the menu are joined by "or", combined with the last query condition and
 * run on the head dataset. If that query leaves the dataset closed, the previous condition runs
 * again.
 */
#include "controls/FDBGrid.h"
#include "datamodules/SingleCD.h"
#include "datamodules/WaitCursor.h"
#include "forms/CommandRunner.h"
#include "forms/FormColors.h"
#include "forms/QueryByExample.h"
#include "forms/SingleCF.h"
#include "platform/automation/AutomationObject.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dialogs/DialogPresenter.h"
#include "runtime/LogFile.h"
#include "server/Brokers.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace qrv {

namespace {

// Wraps text in single quotes for SQL and doubles any quote inside it, so O'Neil becomes
// 'O''Neil'.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// A widget on a tool bar shows and hides through its action.
void showOnToolBar(QToolBar* bar, QWidget* button, bool shown)
{
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == button)
            action->setVisible(shown);
}

} // namespace

void TfrmSingle::LoadColorConditions()
{
    // Dropped first, so a missing or empty configuration leaves no old conditions painting.
    colors_.reset();
    // The menu and the click connection are made once; a reload only refills the menu, and
    // connecting again would run the click handler twice.
    if (!pmColorCondition) {
        pmColorCondition = new QMenu(this);
        pmColorCondition->setObjectName(QStringLiteral("pmColorCondition"));
        btnColorQuery->setMenu(pmColorCondition);
        btnColorQuery->setPopupMode(QToolButton::MenuButtonPopup);
        connect(btnColorQuery, &QToolButton::clicked, this,
                [this] { RunCommand(objectName(), [this] { btnColorQueryClick(); }); });
    }
    pmColorCondition->clear();
    if (ColorManaged && FormColorsFactory()) {
        const Variant rows =
            Brokers()->CallCounter(QStringLiteral("SimpleSql"),
                                   VarArrayOf({QStringLiteral("SELECT NH003 FROM $$ADMNH WHERE NH001 = ") +
                                                   quoted(Brokers()->ProgramID.toUpper()),
                                               QStringLiteral("NH003"), Brokers()->Database, QStringLiteral("N")}));
        // Takes the first column of the first returned row; with no rows this is empty and the
        // window stays uncoloured.
        const QString xml = VarToStr(rows.toList().value(0).toList().value(0));
        if (!xml.isEmpty()) {
            colors_ = FormColorsFactory()(*this, ColorParts(), xml);
            // The current looks are saved before anything is painted so that RestoreLooks can put
            // them back.
            colors_->SaveLooks();
            const QList<TFormColors::Condition> conditions = colors_->GridConditions();
            // Each item captures its own index, which ColorConditionClick takes as a position in
            // GridConditions.
            for (int i = 0; i < conditions.size(); ++i) {
                QAction* item = pmColorCondition->addAction(DataToDisplay(conditions.at(i).message));
                item->setObjectName(QStringLiteral("mnuColor%1").arg(i));
                connect(item, &QAction::triggered, this,
                        [this, i] { RunCommand(objectName(), [this, i] { ColorConditionClick(i); }); });
            }
        }
    }
    // The button appears only when management is on, the query button shows on the tool bar,
    // conditions were loaded and they offer a dialog.
    showOnToolBar(ToolBar1, btnColorQuery,
                  ColorManaged && btnQuery->isVisibleTo(ToolBar1) && colors_ && colors_->HasDialog());
    UpdateCommandStates();
    if (TdmSingle* dm = SingleModule(); dm && colors_)
        dm->ApplyRowColor();
}

void TfrmSingle::ResetRowColors()
{
    if (colors_)
        colors_->RestoreLooks();
}

void TfrmSingle::ApplyColorRow(dataset::ClientDataSet& colorRows)
{
    if (colors_)
        colors_->PaintControls(colorRows);
}

void TfrmSingle::ColorsChanged()
{
    for (TFDBGrid* grid : findChildren<TFDBGrid*>())
        grid->viewport()->update();
}

void TfrmSingle::colorManagementOff()
{
    if (colors_)
        colors_->RestoreLooks();
    // Without management nothing is coloured any more: the grids lose their painters with the conditions.
    colors_.reset();
    showOnToolBar(ToolBar1, btnColorQuery, false);
    ColorManaged = false;
    ColorsChanged();
}

void TfrmSingle::btnColorQueryClick()
{
    if (!colors_)
        return;
    // A copy goes to the dialog, which may switch management off; a false result means the user
    // cancelled and nothing changes.
    bool managed = ColorManaged;
    if (!colors_->EditConditions(managed))
        return;
    if (ColorManaged && !managed)
        colorManagementOff();
    ApplyColorFilter();
}

// Runs one condition alone: with three conditions and index 1, conditions 0 and 2 are disabled and
// 1 is enabled.
void TfrmSingle::ColorConditionClick(int index)
{
    if (!colors_)
        return;
    const int count = int(colors_->GridConditions().size());
    for (int i = 0; i < count; ++i)
        colors_->SetGridConditionEnabled(i, i == index);
    ApplyColorFilter();
}

void TfrmSingle::ApplyColorFilter()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    QString joined;
    if (colors_)
        for (const TFormColors::Condition& condition : colors_->GridConditions())
            if (condition.enabled)
                joined += QStringLiteral(" ( ") + condition.value + QStringLiteral(" ) or ");
    // Two enabled conditions A and B give " ( A ) or  ( B ) or ", and chopping three characters
    // leaves " ( A ) or  ( B ) ".
    if (joined.endsWith(QLatin1String("or ")))
        joined.chop(3);
    const QString previous = LastCondition;
    QString filter = joined;
    // With nothing enabled the last query reruns unchanged; otherwise a non-blank previous
    // condition that is not already inside is ANDed in, as "(prev) and ( ( A ) ...)".
    if (joined.isEmpty())
        filter = previous;
    else if (!previous.trimmed().isEmpty() && !joined.contains(previous))
        filter = QLatin1Char('(') + previous + QStringLiteral(") and (") + joined + QLatin1Char(')');
    filter.replace(QLatin1String("$$"), Brokers()->Database + QStringLiteral(".."), Qt::CaseInsensitive);
    try {
        WaitCursor wait;
        // Only for SqlType 0 is the query dialog's row limit sent to the application server before
        // the query.
        if (SqlType == 0)
            if (TQueryByExample* dialog = QueryDialog())
                OleCall(dm->AppServer, QStringLiteral("SetTopRow"), {dialog->GetRowLimit()});
        QueryWith(*dm->cdsMain, filter, LastOrder);
        // Put back so that LastCondition keeps the user's own condition and not the combined
        // colour filter.
        LastCondition = previous;
        // A closed dataset means the filtered query failed, so the message is shown and the
        // previous condition runs again.
        if (!dm->cdsMain->Active()) {
            Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000032"), {QString::fromUtf8("颜色筛选出错！！")});
            QueryWith(*dm->cdsMain, LastCondition, LastOrder);
        }
        SetEditMode(0);
    } catch (const std::exception& e) {
        dialogs::ShowError(QString::fromUtf8(e.what()));
        Brokers()->ShowMsg(QStringLiteral("W"), QStringLiteral("000001"), {});
    }
    // The browse page is shown even after a failure.
    pgHead->setCurrentWidget(tbsBrowse);
    gdHead->setFocus(Qt::OtherFocusReason);
}

} // namespace qrv
