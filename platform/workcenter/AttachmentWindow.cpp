/*
 * Shows the files attached to one record in a dialog and lets the user add, open and remove them.
 * Each attachment is a row of the ATTACH table, read and written by SQL calls on the session's
 * lookup server, plus a copy of the file in a local folder built from the owner's company, program
 * and key values. The row's sequence number prefixes the copy's name, so storedPath finds the file
 * from the table, and each change reloads the table from the server. A registered automation class
 * lets program windows set the owner with Init and show the dialog with ShowModal.
 */
#include "platform/workcenter/AttachmentWindow.h"

#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/os/System.h"
#include "platform/workcenter/WorkCenterSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qrv::workcenter {

namespace {

// The indexes follow the SELECT order SeqNo, FileName, UserID, AddDate, AddTime; cCount is 5 and
// sizes the table.
enum Column { cSeq, cFile, cUser, cDate, cTime, cCount };

// A name that stays inside the folder it is put in.
QString plainName(QString text)
{
    // Path separators, the other listed characters and control characters become underscores, and
    // a lone . or .. becomes _, so a key value of "a/b" is one folder named a_b and ".." cannot
    // step up a level.
    static const QString forbidden = QStringLiteral("/\\\\:*?\"<>|");
    for (QChar& c : text)
        if (forbidden.contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        text = QStringLiteral("_");
    return text;
}

} // namespace

AttachmentWindow::AttachmentWindow(std::shared_ptr<WorkCenterSession> session, AttachmentOwner owner, QWidget* parent)
    : QDialog(parent), session_(std::move(session)), owner_(std::move(owner)),
      table_(new QTableWidget(0, cCount, this)), pathEdit_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("Attachments"));
    setWindowTitle(QStringLiteral("附件 — %1").arg(owner_.keyValues));
    resize(620, 320);
    table_->setObjectName(QStringLiteral("gdAttach"));
    table_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("文件名称"), QStringLiteral("上传者"),
                                       QStringLiteral("日期"), QStringLiteral("时间")});
    table_->horizontalHeader()->setSectionResizeMode(cFile, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    pathEdit_->setObjectName(QStringLiteral("edPath"));
    pathEdit_->setPlaceholderText(QStringLiteral("要附加的文件路径"));

    // Every button gets an object name, as the table and path edit do, so each can be found by
    // name.
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    QPushButton* add = button("btnAdd", QStringLiteral("附加(&A)"));
    QPushButton* open = button("btnOpen", QStringLiteral("打开(&O)"));
    QPushButton* remove = button("btnDelete", QStringLiteral("删除(&D)"));
    QPushButton* close = button("btnClose", QStringLiteral("关闭(&C)"));
    // The path is cleared only on success, so a failed add leaves the text to correct.
    connect(add, &QPushButton::clicked, this, [this] {
        if (AddFile(pathEdit_->text().trimmed()))
            pathEdit_->clear();
    });
    connect(open, &QPushButton::clicked, this, [this] { OpenCurrent(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveCurrent(); });
    // Close accepts, so Execute returns mrOk for it and mrCancel when the dialog is rejected, as
    // with Escape.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("文件(&F)："), this));
    pathRow->addWidget(pathEdit_, 1);
    pathRow->addWidget(add);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {open, remove, close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(pathRow);
    layout->addLayout(buttons);
    // The table is filled before the dialog shows, so building the window already queries the
    // server, and any exception from that query leaves the constructor.
    Reload();
}

int AttachmentWindow::Execute()
{
    return exec() == QDialog::Accepted ? dialogs::mrOk : dialogs::mrCancel;
}

QString AttachmentWindow::database() const
{
    return session_->Database();
}

// Doubles each single quote and wraps the text in quotes: O'Brien becomes 'O''Brien'.
QString AttachmentWindow::quoted(const QString& text) const
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// Selects this owner's rows; Reload and RemoveCurrent use it, and AddFile inserts the same three
// values.
QString AttachmentWindow::ownerCondition() const
{
    return QStringLiteral("Parent = %1 AND CompanyID = %2 AND KeyValues = %3")
        .arg(quoted(owner_.program), quoted(owner_.company), quoted(owner_.keyValues));
}

// QRV_ATTACHMENTS, when set, replaces the default root under the app data folder. Company, program
// and key values each form one folder level after plainName.
QString AttachmentWindow::DocumentFolder() const
{
    QString root = qEnvironmentVariable("QRV_ATTACHMENTS");
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/attachments");
    return root + QLatin1Char('/') + plainName(owner_.company) + QLatin1Char('/') + plainName(owner_.program) +
           QLatin1Char('/') + plainName(owner_.keyValues);
}

// Rebuilds AddFile's name from the row: the sequence text, a hyphen and the sanitised file name,
// as in 0003-report.pdf.
QString AttachmentWindow::storedPath(int row) const
{
    return DocumentFolder() + QLatin1Char('/') + table_->item(row, cSeq)->text() + QLatin1Char('-') +
           plainName(table_->item(row, cFile)->text());
}

void AttachmentWindow::Reload()
{
    table_->setRowCount(0);
    const Variant rows =
        OleCall(session_->LookupServer(), QStringLiteral("SimpleSql"),
                {database(), QStringLiteral("SELECT SeqNo, FileName, UserID, AddDate, AddTime FROM ATTACH WHERE ") +
                                 ownerCondition() + QStringLiteral(" ORDER BY SeqNo")});
    // Each row is a list in SELECT order; value(c) gives a default for a short row rather than
    // failing.
    for (const QVariant& row : rows.toList()) {
        const QVariantList values = row.toList();
        const int r = table_->rowCount();
        table_->insertRow(r);
        for (int c = 0; c < cCount; ++c)
            table_->setItem(r, c, new QTableWidgetItem(VarToStr(values.value(c)).trimmed()));
    }
    if (table_->rowCount() > 0)
        table_->selectRow(0);
}

bool AttachmentWindow::AddFile(const QString& path)
{
    const QFileInfo source(path);
    if (path.isEmpty() || !source.isFile()) {
        dialogs::ShowError(QStringLiteral("文件不存在：%1").arg(path), windowTitle());
        return false;
    }
    // One more than the largest sequence shown, at least 1: rows 0001 and 0004 give 5, and a
    // sequence that is not a number counts as 0.
    int next = 1;
    for (int r = 0; r < table_->rowCount(); ++r)
        next = qMax(next, table_->item(r, cSeq)->text().toInt() + 1);
    // Padded to four digits, so 5 becomes 0005; beyond 9999 the text simply grows.
    const QString seq = QStringLiteral("%1").arg(next, 4, 10, QLatin1Char('0'));
    const QString fileName = source.fileName();
    const QString target = DocumentFolder() + QLatin1Char('/') + seq + QLatin1Char('-') + plainName(fileName);
    // The file is copied before the row is inserted. QFile::copy does not overwrite, so a file
    // already holding the target name makes the add fail.
    if (!QDir().mkpath(DocumentFolder()) || !QFile::copy(source.absoluteFilePath(), target)) {
        dialogs::ShowError(QStringLiteral("无法保存附件到 %1").arg(target), windowTitle());
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Date and time go in as yyyyMMdd and hhmmss text, and Type is always '1'.
    const QString insert =
        QStringLiteral("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo, UserID, Type, FileName, AddDate, "
                       "AddTime, KeyFields) VALUES (%1, %2, %3, %4, %5, '1', %6, %7, %8, %9)")
            .arg(quoted(owner_.program), quoted(owner_.company), quoted(owner_.keyValues), quoted(seq),
                 quoted(owner_.user), quoted(fileName), quoted(now.toString(QStringLiteral("yyyyMMdd"))),
                 quoted(now.toString(QStringLiteral("hhmmss"))), quoted(owner_.keyFields));
    try {
        OleCall(session_->LookupServer(), QStringLiteral("TransactionSql"), {database(), VarArrayOf({insert})});
    } catch (const std::exception& e) {
        // The row was not kept, so neither is the copy.
        QFile::remove(target);
        dialogs::ShowError(QString::fromUtf8(e.what()), windowTitle());
        return false;
    }
    // Reloading shows the new row as the server now holds it.
    Reload();
    return true;
}

bool AttachmentWindow::RemoveCurrent()
{
    const int row = table_->currentRow();
    if (row < 0)
        return false;
    // The path is taken before the delete because Reload rebuilds the table afterwards. The row
    // goes first and the file only after the server accepted the delete, so a failed delete leaves
    // both in place.
    const QString path = storedPath(row);
    const QString remove = QStringLiteral("DELETE FROM ATTACH WHERE ") + ownerCondition() +
                           QStringLiteral(" AND SeqNo = ") + quoted(table_->item(row, cSeq)->text());
    try {
        OleCall(session_->LookupServer(), QStringLiteral("TransactionSql"), {database(), VarArrayOf({remove})});
    } catch (const std::exception& e) {
        dialogs::ShowError(QString::fromUtf8(e.what()), windowTitle());
        return false;
    }
    QFile::remove(path);
    Reload();
    return true;
}

bool AttachmentWindow::OpenCurrent()
{
    const int row = table_->currentRow();
    if (row < 0)
        return false;
    const QString path = storedPath(row);
    // A missing copy and a failed os::ShellOpen both end in the same error.
    if (!QFileInfo::exists(path) || !os::ShellOpen(path)) {
        dialogs::ShowError(QStringLiteral("无法打开附件 %1").arg(path), windowTitle());
        return false;
    }
    return true;
}

namespace {

// The automation object the program windows create: Init names the document, ShowModal shows its attachments.
class Attachments : public DispatchObject {
public:
    Attachments()
    {
        // Init takes one list whose first five items fill the owner in the order AttachmentOwner
        // declares its fields; a missing item comes in as a default value.
        DefineMethod(QStringLiteral("Init"), [this](QVariantList& a) {
            RequireArgs(a, 1, 1);
            const QVariantList values = a.value(0).toList();
            owner_ = {VarToStr(values.value(0)), VarToStr(values.value(1)), VarToStr(values.value(2)),
                      VarToStr(values.value(3)), VarToStr(values.value(4))};
            return Variant(true);
        });
        // The handle is kept as an integer; ShowModal looks it up with QWidget::find, and a handle
        // matching no widget leaves the dialog without a parent.
        DefineProperty(
            QStringLiteral("ParentHandle"), [this] { return Variant(parent_); },
            [this](const Variant& v) { parent_ = v.toLongLong(); });
        DefineMethod(QStringLiteral("ShowModal"), [this](QVariantList& a) {
            RequireArgs(a, 0, 0);
            // The dialog lives on the stack only for this call and needs a logged-in session.
            std::shared_ptr<WorkCenterSession> session = WorkCenterSession::Current();
            if (!session)
                throw Exception(QStringLiteral("No user is logged in to the work centre"));
            AttachmentWindow window(session, owner_, QWidget::find(WId(parent_)));
            return Variant(dialogs::DialogPresenter::Current().ShowWindow(window));
        });
    }

private:
    AttachmentOwner owner_;
    qlonglong parent_ = 0;
};

} // namespace

void InstallAttachmentService()
{
    // The factory makes a new object for each creation, so every caller has its own owner and
    // parent handle.
    OleClassRegistry::Register(QStringLiteral("RezezeD.Class1"),
                               []() -> Dispatch { return std::make_shared<Attachments>(); });
}

} // namespace qrv::workcenter
