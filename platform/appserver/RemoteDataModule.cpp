/*
 * Serves a remote client's data-module calls, which are dispatched by method name to the members
 * registered in the constructor. connect checks the user, company and program against the system
 * and company databases, keeps the company connection, and builds the parameter list that svrData
 * and Parameter read. Every other database method first goes through Db, which raises until a
 * connect has succeeded. Reads run inside a ReadOnlyScope and the saved-query writes to DOCUS
 * inside a Transaction. Named providers are made on first use and cached until the next connect or
 * destruction, and RegisterServerClasses registers factories that share one Storage.
 */
#include "platform/appserver/RemoteDataModule.h"

#include "platform/appserver/ArgumentHelpers.h"
#include "platform/appserver/ClientSql.h"
#include "platform/appserver/ClientTextScope.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/LookupServer.h"
#include "platform/appserver/ModuleProviders.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/SqlProvider.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/Transaction.h"
#include "platform/appserver/UserDirectory.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/os/CodePage.h"
#include "platform/session/SessionContext.h"

#include <QDate>
#include <QDateTime>

namespace qrv::appserver {

namespace {

// Both engines this server keeps its data in concatenate with "||" and pad with RPAD.
constexpr int kSqlTypeConcatenatingWithBars = 1;
// The limit counts bytes under code page 936, not characters. A name with multi-byte characters
// reaches it in fewer characters.
constexpr int kSchemeNameBytes = 20;
// This is the length of "yyyyMMdd hh:mm:ss", the stored form.
constexpr int kSchemeDateLength = 17;

// A list line holds one value, so line breaks inside a stored value become blanks.
QString OneLine(QString value)
{
    // The two-character break is replaced first, so that it becomes one blank instead of two.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

// The client sends the time in its own locale's format; the column keeps "yyyyMMdd hh:mm:ss".
QString SchemeDate(const QString& text)
{
    // The formats are tried in order and the first that parses wins. A text with one-digit month
    // and day fails the two-digit formats and is taken by the third or fourth.
    for (const char* format : {"yyyy-MM-dd hh:mm:ss", "yyyy/MM/dd hh:mm:ss", "yyyy/M/d h:mm:ss", "yyyy-M-d h:mm:ss",
                               "yyyyMMdd hh:mm:ss", "yyyy-MM-ddThh:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
        if (dt.isValid())
            return dt.toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
    }
    // Text that no format parses is kept as sent, cut to the stored length.
    return text.left(kSchemeDateLength);
}

} // namespace

// Each lambda captures this, so a registered method is valid only while this object lives. guard_
// is built from the storage kind and the configured transaction tables before any method runs.
RemoteDataModule::RemoteDataModule(std::shared_ptr<Storage> storage)
    : storage_(std::move(storage)), session_(SessionContext::CurrentOrNew()),
      guard_(storage_->Kind(), storage_->Settings().transactionTables)
{
    DefineMethod(QStringLiteral("Connect"), [this](QVariantList& a) { return connect(a); });
    DefineMethod(QStringLiteral("SvrData"), [this](QVariantList& a) { return svrData(a); });
    DefineMethod(QStringLiteral("WhatIs"), [this](QVariantList& a) { return whatIs(a); });
    DefineMethod(QStringLiteral("GetFormat"), [this](QVariantList& a) { return getFormat(a); });
    DefineMethod(QStringLiteral("LoadTable"), [this](QVariantList& a) { return loadTable(a); });
    DefineMethod(QStringLiteral("InsertConTable"), [this](QVariantList& a) { return insertConTable(a); });
    DefineMethod(QStringLiteral("DeleteConTable"), [this](QVariantList& a) { return deleteConTable(a); });
    DefineMethod(QStringLiteral("ChangeConName"), [this](QVariantList& a) { return changeConName(a); });
    DefineMethod(QStringLiteral("SetTopRow"), [this](QVariantList& a) { return setTopRow(a); });
    DefineMethod(QStringLiteral("SetIsSeq"), [this](QVariantList& a) { return setIsSeq(a); });
    DefineMethod(QStringLiteral("GetRecCount"), [this](QVariantList& a) { return getRecCount(a); });
    DefineMethod(QStringLiteral("GetBaseLimitedRecs"), [this](QVariantList& a) { return getBaseLimitedRecs(a); });
    DefineMethod(QStringLiteral("AS_GetRecords"), [this](QVariantList& a) { return getRecords(a); });
    DefineMethod(QStringLiteral("AS_ApplyUpdates"), [this](QVariantList& a) { return applyUpdates(a); });
    DefineMethod(QStringLiteral("AS_DataRequest"), [this](QVariantList& a) { return dataRequest(a); });
    DefineMethod(QStringLiteral("AS_RowCount"), [this](QVariantList& a) { return rowCount(a); });
}

RemoteDataModule::~RemoteDataModule()
{
    providers_.clear(); // before the connection they use
}

Database& RemoteDataModule::Db() const
{
    // Every method that needs the company database calls this first. It raises until connect has
    // stored a connection.
    if (!db_)
        throw Exception(QStringLiteral("The application server is not connected to a company"));
    return *db_;
}

QString RemoteDataModule::Parameter(const QString& name) const
{
    // The first name that matches, compared case-insensitively, wins. A missing parameter and an
    // empty value both give an empty string.
    for (const auto& p : parameters_)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

Variant RemoteDataModule::connect(QVariantList& args)
{
    // The single argument is an array of program, user, company and database, and the program is
    // upper-cased. Refusals are answered as result codes, not raised.
    RequireArgs(args, 1, 1);
    const QVariantList a = ArrayArg(args[0], 4, "Connect");
    const QString program = Text(a[0]).toUpper();
    const QString user = Text(a[1]);
    const QString company = Text(a[2]);
    const QString database = Text(a[3]);

    // A session works for one user in one company; a reconnect may only repeat them.
    if (session_->HasUser() && session_->UserId() != user)
        return int(NotSessionUser);
    // The company is compared case-insensitively, while the user above is compared exactly.
    if (session_->HasCompany() && session_->CompanyId().compare(company, Qt::CaseInsensitive) != 0)
        return int(NotSessionCompany);
    QString databaseName;
    {
        // The system database is closed when this block ends, before the company one opens. The
        // checks run in this order: the company is known, the requested database (if any) matches,
        // the user is active, and the user has rights. Each failure returns before the session or
        // any member changes.
        std::unique_ptr<Database> system = storage_->OpenSystem();
        const UserDirectory users(*system);
        databaseName = users.DatabaseOf(company);
        if (databaseName.isEmpty())
            return int(UnknownCompany);
        if (!database.isEmpty() && database.compare(databaseName, Qt::CaseInsensitive) != 0)
            return int(UnknownCompany);
        if (!users.IsActive(user))
            return int(UnknownUser);
        if (!users.HasRights(user, company))
            return int(NoRights);
    }
    // The new connection is held locally and replaces db_ only after every check and binding has
    // passed. An early return frees it.
    std::unique_ptr<Database> db = storage_->OpenCompany(databaseName);

    QList<QPair<QString, QString>> parameters;
    QString group;
    QStringList groups;
    QString powerData;
    QString exPower;
    {
        // All the company reads below come from one read-only transaction.
        ReadOnlyScope readOnly(*db);
        const QList<QVariantList> users = db->Select(
            QStringLiteral("SELECT MA003, MA004 FROM %1 WHERE MA001 = ?").arg(db->Table(QStringLiteral("QRVMA"))),
            {user});
        // The user must have a row here, and its second selected column must read "Y" after
        // trimming.
        if (users.isEmpty() || users[0][1].toString().trimmed() != QLatin1String("Y"))
            return int(UnknownUser);
        group = users[0][0].toString().trimmed();
        // An unknown program is refused before any parameters are read.
        if (db->Select(QStringLiteral("SELECT MB001 FROM %1 WHERE MB001 = ?").arg(db->Table(QStringLiteral("ADMMB"))),
                       {program})
                .isEmpty())
            return int(UnknownProgram);
        // Values are flattened to one line because serverData_ separates its entries with line
        // breaks.
        for (const QVariantList& r :
             db->Select(QStringLiteral("SELECT PA002, PA003 FROM %1 WHERE PA001 = ? ORDER BY PA002")
                            .arg(db->Table(QStringLiteral("ADMPA"))),
                        {program}))
            parameters.append({r[0].toString().trimmed(), OneLine(r[1].toString())});
        for (const QVariantList& r : db->Select(QStringLiteral("SELECT MD002 FROM %1 WHERE MD001 = ? ORDER BY MD002")
                                                    .arg(db->Table(QStringLiteral("QRVMD"))),
                                                {user}))
            groups.append(r[0].toString().trimmed());
        // The user's own rights win; otherwise those of the user's main group, then of any other group.
        const QList<QVariantList> rights =
            db->Select(QStringLiteral("SELECT ME002, ME003, ME005, ME006 FROM %1 WHERE ME001 = ? AND ME004 = ?")
                           .arg(db->Table(QStringLiteral("QRVME"))),
                       {company, program});
        // Rank 3 is the user's own row, 2 is the main group and 1 is any other group. Only a
        // strictly higher rank replaces the kept values, so between equal ranks the first row read
        // wins. With rows (G, main group) and then (U, user), the user's row wins. With no
        // matching row, both texts stay empty.
        int best = 0;
        for (const QVariantList& r : rights) {
            const QString kind = r[0].toString().trimmed();
            const QString who = r[1].toString().trimmed();
            int rank = 0;
            if (kind == QLatin1String("U") && who == user)
                rank = 3;
            else if (kind == QLatin1String("G") && who == group)
                rank = 2;
            else if (kind == QLatin1String("G") && groups.contains(who))
                rank = 1;
            if (rank > best) {
                best = rank;
                powerData = OneLine(r[2].toString());
                exPower = OneLine(r[3].toString());
            }
        }
    }

    // The session is bound only now, after every check has passed. A refusal here drops the new
    // connection with the local db.
    if (!session_->BindUser(user))
        return int(NotSessionUser);
    if (!session_->BindCompany(company, databaseName))
        return int(NotSessionCompany);
    // The old providers are dropped before the connection they were made on is replaced.
    providers_.clear();
    db_ = std::move(db);
    programId_ = program;
    userId_ = user;
    companyId_ = company;
    parameters_ = parameters;
    // These come after the program's own parameters, so a program parameter with the same name
    // would shadow them in Parameter.
    parameters_.append({QStringLiteral("USER_GROUP"), group});
    parameters_.append({QStringLiteral("EX_POWER"), exPower});
    parameters_.append({QStringLiteral("GROUP_LIST"), groups.join(QLatin1Char(','))});
    parameters_.append({QStringLiteral("POWER_DATA"), powerData});
    QStringList lines;
    for (const auto& p : parameters_)
        lines.append(p.first + QLatin1Char('=') + p.second);
    // The result is "NAME=value" entries joined by "\r\n".
    serverData_ = lines.join(QLatin1String("\r\n"));
    lastCondition_.clear();
    lastSeqNo_.clear();
    return int(Connected);
}

Variant RemoteDataModule::svrData(QVariantList& args)
{
    RequireArgs(args, 0, 0);
    // This call is made only so that an unconnected session raises.
    Db();
    return serverData_;
}

Variant RemoteDataModule::whatIs(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    const QString what = Text(args[0]).toUpper();
    // The date is the server's current date in yyyyMMdd form. SEQNO answers lastSeqNo_, which
    // connect resets to empty.
    if (what == QLatin1String("TODAY"))
        return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    if (what == QLatin1String("SQLTYPE"))
        return kSqlTypeConcatenatingWithBars;
    if (what == QLatin1String("SEQNO"))
        return lastSeqNo_;
    throw AutomationError(QStringLiteral("WhatIs: unknown item \"%1\"").arg(what));
}

Variant RemoteDataModule::getFormat(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    Database& db = Db();
    // The layout documents of the system database are kept per company; the session reads its own.
    if (Text(args[0]).compare(companyId_, Qt::CaseInsensitive) != 0)
        throw Exception(
            QStringLiteral("This session works in company %1; company %2 is refused").arg(companyId_, Text(args[0])));
    // A missing layout gives an empty text, which converts to empty bytes.
    ReadOnlyScope readOnly(db);
    const QVariant doc = db.SelectValue(
        QStringLiteral("SELECT FM003 FROM %1 WHERE FM001 = ? AND FM002 = ?").arg(db.Table(QStringLiteral("QRVFM"))),
        {Text(args[0]), Text(args[1])});
    // The client receives the layout as bytes in code page 936, not as a Unicode string.
    return os::CodePage::FromUnicode(doc.toString(), 936);
}

bool RemoteDataModule::schemeExists(const QString& name, const QString& user, const QString& program)
{
    Database& db = Db();
    // Any positive count means the scheme exists. The count runs in whatever transaction the
    // caller has open.
    return db.SelectValue(
                 QStringLiteral("SELECT count(*) FROM %1 WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?")
                     .arg(db.Table(QStringLiteral("DOCUS"))),
                 {name, user, program})
               .toInt() > 0;
}

QString RemoteDataModule::schemeOwner(const Variant& named) const
{
    // An empty user stands for the session's own user. Naming any other user raises, so a session
    // never touches another user's schemes.
    const QString user = Text(named);
    if (!user.isEmpty() && user != userId_)
        throw Exception(QStringLiteral("The saved queries of %1 belong to that user; this session works for %2")
                            .arg(user, userId_));
    return userId_;
}

Variant RemoteDataModule::loadTable(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    const QVariantList a = ArrayArg(args[0], 2, "LoadTable");
    Database& db = Db();
    // The owner and program are remembered for later calls, and the answer is how many schemes
    // they have.
    schemeUser_ = schemeOwner(a[0]);
    schemeProgram_ = Text(a[1]);
    ReadOnlyScope readOnly(db);
    return db
        .SelectValue(QStringLiteral("SELECT count(*) FROM %1 WHERE CREATOR = ? AND PROGRAMME = ?")
                         .arg(db.Table(QStringLiteral("DOCUS"))),
                     {schemeUser_, schemeProgram_})
        .toInt();
}

Variant RemoteDataModule::insertConTable(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    const QVariantList a = ArrayArg(args[0], 7, "InsertConTable");
    const QString name = Text(a[0]);
    // An unconnected session fails here before its arguments are judged.
    Db();
    const QString user = schemeOwner(a[1]);
    const QString date = SchemeDate(Text(a[2]));
    const QString program = Text(a[3]);
    const QString scheme = VarToStr(a[4]);
    // An empty or null page is stored as 0.
    const int page = VarIsEmptyOrNull(a[5]) ? 0 : VarToInt(a[5]);
    const bool replace = a[6].toBool();
    // A refusal is answered as message text, and an empty string means the scheme was saved.
    if (name.isEmpty())
        return QStringLiteral("方案名不可空白!");
    if (os::CodePage::ByteLength(name, 936) > kSchemeNameBytes)
        return QStringLiteral("方案名不可超过%1个字节!").arg(kSchemeNameBytes);
    Database& db = Db();
    // The existence check and the write share one transaction. The refusal below returns before
    // Commit.
    Transaction tx(db);
    const bool exists = schemeExists(name, user, program);
    if (exists && !replace)
        return QStringLiteral("此方案名已存在!");
    // With replace set, an existing scheme has its text, page and date overwritten under the same
    // name, user and program.
    if (exists)
        db.Exec(QStringLiteral("UPDATE %1 SET VCONDITION = ?, ActivePage = ?, CREATE_DATE = ? "
                               "WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?")
                    .arg(db.Table(QStringLiteral("DOCUS"))),
                {scheme, page, date, name, user, program})
            .finish();
    else
        db.Exec(QStringLiteral("INSERT INTO %1 (NCONDITION, CREATOR, PROGRAMME, VCONDITION, ActivePage, CREATE_DATE) "
                               "VALUES (?, ?, ?, ?, ?, ?)")
                    .arg(db.Table(QStringLiteral("DOCUS"))),
                {name, user, program, scheme, page, date})
            .finish();
    tx.Commit();
    return QString();
}

Variant RemoteDataModule::deleteConTable(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    const QVariantList a = ArrayArg(args[0], 3, "DeleteConTable");
    Database& db = Db();
    const QString user = schemeOwner(a[1]);
    Transaction tx(db);
    QSqlQuery q = db.Exec(QStringLiteral("DELETE FROM %1 WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?")
                              .arg(db.Table(QStringLiteral("DOCUS"))),
                          {Text(a[0]), user, Text(a[2])});
    // The affected count is read before finish. A count of zero or less returns the refusal
    // without committing.
    const int removed = q.numRowsAffected();
    q.finish();
    if (removed <= 0)
        return QStringLiteral("方案不存在!");
    tx.Commit();
    return QString();
}

Variant RemoteDataModule::changeConName(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    const QVariantList from = ArrayArg(args[0], 3, "ChangeConName");
    const QVariantList to = ArrayArg(args[1], 3, "ChangeConName");
    const QString newName = Text(to[0]);
    if (newName.isEmpty())
        return QStringLiteral("方案名不可空白!");
    if (os::CodePage::ByteLength(newName, 936) > kSchemeNameBytes)
        return QStringLiteral("方案名不可超过%1个字节!").arg(kSchemeNameBytes);
    Database& db = Db();
    // Both ends go through schemeOwner, so a rename can never move a scheme to or from another
    // user.
    const QString fromUser = schemeOwner(from[1]);
    const QString toUser = schemeOwner(to[1]);
    Transaction tx(db);
    // The source must exist and the target must not. A rename to the same name, user and program
    // is therefore refused as already existing.
    if (!schemeExists(Text(from[0]), fromUser, Text(from[2])))
        return QStringLiteral("方案不存在!");
    if (schemeExists(newName, toUser, Text(to[2])))
        return QStringLiteral("此方案名已存在!");
    db.Exec(QStringLiteral("UPDATE %1 SET NCONDITION = ?, CREATOR = ?, PROGRAMME = ? "
                           "WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?")
                .arg(db.Table(QStringLiteral("DOCUS"))),
            {newName, toUser, Text(to[2]), Text(from[0]), fromUser, Text(from[2])})
        .finish();
    tx.Commit();
    return QString();
}

Variant RemoteDataModule::setTopRow(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    const int rows = VarToInt(args[0]);
    // A zero or negative count is stored as 0.
    topRow_ = rows > 0 ? rows : 0;
    return {};
}

Variant RemoteDataModule::setIsSeq(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    isSeq_ = args[0].toBool();
    return {};
}

Variant RemoteDataModule::getRecCount(QVariantList& args)
{
    RequireArgs(args, 0, 1);
    // With no argument, lastCondition_ is used, which connect clears.
    const QString condition = args.isEmpty() ? lastCondition_ : VarToStr(args[0]);
    // Counted by the head's provider, so a condition on a joined name (a report or currency name)
    // counts the rows the same condition reads.
    auto* head = dynamic_cast<SqlProvider*>(&provider(QStringLiteral("pvdMain")));
    // The cast fails, and this raises, when pvdMain is not a SqlProvider.
    if (!head)
        throw Exception(QStringLiteral("The program has no head rows to count"));
    return head->CountRows(condition);
}

Variant RemoteDataModule::getBaseLimitedRecs(QVariantList& args)
{
    RequireArgs(args, 3, 3);
    // "inv" becomes "INV_", so the INV_TABLE and INV_KEY parameters are read.
    QString prefix = Text(args[0]).toUpper();
    if (!prefix.contains(QLatin1Char('_')))
        prefix += QLatin1Char('_');
    Database& db = Db();
    const QString tableName = Parameter(prefix + QStringLiteral("TABLE"));
    const Table* table = tableName.isEmpty() ? nullptr : db.GetSchema().FindTable(tableName);
    if (!table)
        throw Exception(QStringLiteral("The program has no table for \"%1\"").arg(prefix));
    // Key columns become names in the statement, so only columns the schema knows are taken.
    QList<const Column*> keys;
    for (QString key : Parameter(prefix + QStringLiteral("KEY")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        key = key.trimmed();
        // Any qualifier is dropped: "T.C1" gives "C1". Without a dot, lastIndexOf gives -1 and the
        // whole name is kept.
        key = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
        const Column* column = table->FindColumn(key);
        if (!column)
            throw Exception(QStringLiteral("\"%1\" is not a column of %2").arg(key, table->name));
        keys.append(column);
    }
    if (keys.isEmpty())
        throw Exception(QStringLiteral("The program has no key for \"%1\"").arg(prefix));
    QStringList names;
    for (const Column* c : keys)
        names.append(table->name + QLatin1Char('.') + c->name);
    // The client's condition passes through ClientSql::Condition with guard_ before it is put into
    // the statement.
    const QString where = ClientSql::Condition(db, guard_, VarToStr(args[1]));
    // The table is aliased by its own name, so the qualified key names resolve whatever name
    // db.Table returns.
    QString sql =
        QStringLiteral("SELECT %1 FROM %2 %3").arg(names.join(QLatin1String(", ")), db.Table(table->name), table->name);
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + names.join(QLatin1String(", "));
    QList<QVariantList> rows;
    {
        ReadOnlyScope readOnly(db);
        ClientTextScope clientText(db);
        rows = db.Select(sql);
    }
    // No base-data restriction is configured for any table, so every row the condition selects is
    // visible; the keys are written as the client writes them, each value padded to its field size.
    QVariantList visible;
    for (const QVariantList& row : rows) {
        QStringList parts;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QString value = row[i].toString();
            // The padding is the field size less the value's byte length. With size 10 and a
            // 2-byte value, 8 blanks are added; longer values are left as they are.
            const int pad = keys[i]->size - os::CodePage::ByteLength(value, 936);
            if (pad > 0)
                value += QString(pad, QLatin1Char(' '));
            parts.append(value);
        }
        visible.append(parts.join(QLatin1Char('-')));
    }
    // The answer is [row count, array of joined keys].
    return VarArrayOf({int(rows.size()), VarArrayOf(visible)});
}

dataset::Provider& RemoteDataModule::provider(const Variant& name)
{
    Db(); // before anything is connected, the caller learns that rather than of a missing provider
    dataset::Provider* p = FindProvider(Text(name));
    if (!p)
        throw AutomationError(QStringLiteral("The application server has no provider \"%1\"").arg(Text(name)));
    return *p;
}

dataset::Provider* RemoteDataModule::FindProvider(const QString& name)
{
    if (!IsConnected())
        return nullptr;
    // Names are trimmed and upper-cased, so " pvdMain" and "PVDMAIN" share one provider.
    const QString key = name.trimmed().toUpper();
    const auto it = providers_.find(key);
    if (it != providers_.end())
        return it->second.get();
    std::unique_ptr<dataset::Provider> made = MakeModuleProvider(*this, key);
    // An unknown name is not cached, so the next call tries to make it again.
    return made ? providers_.emplace(key, std::move(made)).first->second.get() : nullptr;
}

// AS_GetRecords(provider, count, reset, metadata) → the packet.
Variant RemoteDataModule::getRecords(QVariantList& args)
{
    RequireArgs(args, 4, 4);
    dataset::RecordsRequest request;
    // These are the count, reset and metadata flags of the request, taken in argument order.
    request.count = VarToInt(args[1]);
    request.reset = args[2].toBool();
    request.metadata = args[3].toBool();
    return provider(args[0]).GetRecords(request).toCbor();
}

// AS_ApplyUpdates(provider, delta, maxErrors) → the apply result.
Variant RemoteDataModule::applyUpdates(QVariantList& args)
{
    RequireArgs(args, 3, 3);
    dataset::Provider& p = provider(args[0]);
    // The delta arrives as CBOR bytes, and the last argument passes through as the maximum number
    // of errors.
    const dataset::Delta delta = dataset::Delta::fromCbor(args[1].toByteArray());
    return p.ApplyUpdates(delta, VarToInt(args[2])).toCbor();
}

Variant RemoteDataModule::dataRequest(QVariantList& args)
{
    RequireArgs(args, 2, 2);
    return provider(args[0]).DataRequest(args[1]);
}

Variant RemoteDataModule::rowCount(QVariantList& args)
{
    RequireArgs(args, 1, 1);
    return provider(args[0]).RowCount();
}

void RegisterServerClasses(std::shared_ptr<Storage> storage)
{
    // Each factory captures the shared Storage, so every object it makes uses the same storage.
    OleClassRegistry::Register(RemoteDataModule::ProgId(),
                               [storage]() -> Dispatch { return std::make_shared<RemoteDataModule>(storage); });
    OleClassRegistry::Register(LookupServer::ProgId(),
                               [storage]() -> Dispatch { return std::make_shared<LookupServer>(storage); });
}

} // namespace qrv::appserver
