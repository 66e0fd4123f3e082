/*
 * Builds the fixture for head-and-lines documents: a provider serving an in-memory table of heads
 * with nested lines, and a head dataset with a nested body dataset wired to it. Helpers read back
 * pending changes, undo them step by step, log dataset events and list what the provider stores.
 * Field descriptions and row values share one column order, so positions such as 1 for the period
 * and 4 for the sequence are fixed.
 */
#include "tests/platform/dataset/DocumentFixture.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/StringField.h"

namespace qrv::dataset::test {

namespace {

// Builds a packet field description; size is 0 and required is false unless given.
FieldDesc desc(const QString& name, FieldType type, int size = 0, bool required = false)
{
    FieldDesc d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.required = required;
    return d;
}

// Zero-pads to two digits: two(3) gives 03, used for periods.
QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Zero-pads to four digits: four(12) gives 0012, used for line sequences.
QString four(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

// Any status not listed here, Unmodified included, gives U.
QString statusLetter(UpdateStatus s)
{
    switch (s) {
    case UpdateStatus::Inserted: return QStringLiteral("I");
    case UpdateStatus::Deleted: return QStringLiteral("D");
    case UpdateStatus::Modified: return QStringLiteral("M");
    default: return QStringLiteral("U");
    }
}

// Key columns of the rows: the period of a head, the sequence of a line.
QString keyOf(const DeltaRow& row, int column)
{
    // A row with no current values falls back to its original ones, so it still yields its key.
    const QVariantList& values = row.values.isEmpty() ? row.original : row.values;
    return VarToStr(values.value(column));
}

} // namespace

// Lists pending changes, sorted. Each changed head appears as period plus status letter, and each
// line in the delta as period/sequence plus letter, e.g. 02M and 02/0001I. Unchanged heads are
// left out, but their lines are listed, even with U.
QStringList PendingRows(const ClientDataSet& head)
{
    QStringList out;
    for (const DeltaRow& h : head.DeltaPacket().rows) {
        const QString period = keyOf(h, 1);
        if (h.status != UpdateStatus::Unmodified)
            out.append(period + statusLetter(h.status));
        for (const std::vector<DeltaRow>& lines : h.nested)
            for (const DeltaRow& l : lines)
                out.append(period + u'/' + keyOf(l, 4) + statusLetter(l.status));
    }
    out.sort();
    return out;
}

// Undoes changes last first. For each step it returns the listed rows that vanished, joined with
// +, or an empty string if none did.
QStringList UndoAll(ClientDataSet& head)
{
    QStringList order;
    while (head.ChangeCount() > 0) {
        const QStringList before = PendingRows(head);
        head.UndoLastChange(false);
        const QStringList after = PendingRows(head);
        QStringList gone;
        for (const QString& r : before)
            if (!after.contains(r))
                gone.append(r);
        order.append(gone.join(u'+'));
    }
    return order;
}

// Column order matches BodyRow's values; the four key parts and the sequence are required strings.
std::vector<FieldDesc> BodyFields()
{
    return {desc(QStringLiteral("TD001"), FieldType::String, 4, true),
            desc(QStringLiteral("TD002"), FieldType::String, 2, true),
            desc(QStringLiteral("TD003"), FieldType::String, 6, true),
            desc(QStringLiteral("TD004"), FieldType::String, 1, true),
            desc(QStringLiteral("TD005"), FieldType::String, 4, true),
            desc(QStringLiteral("TD007"), FieldType::Float),
            desc(QStringLiteral("FLAG"), FieldType::Float)};
}

// Head columns in HeadRow's order, ending with the nested qryBody column that carries the body's
// description.
std::vector<FieldDesc> HeadFields()
{
    FieldDesc body = desc(QStringLiteral("qryBody"), FieldType::DataSet);
    body.fields = BodyFields();
    return {desc(QStringLiteral("TC001"), FieldType::String, 4, true),
            desc(QStringLiteral("TC002"), FieldType::String, 2, true),
            desc(QStringLiteral("TC003"), FieldType::String, 6, true),
            desc(QStringLiteral("TC004"), FieldType::String, 1, true),
            desc(QStringLiteral("TC008"), FieldType::String, 255),
            desc(QStringLiteral("FLAG"), FieldType::Float),
            body};
}

// Line j of head i: for i=2, j=1 the sequence is 0001 and TD007 is 201.
PacketRow BodyRow(int i, int j)
{
    PacketRow r;
    r.values = {QStringLiteral("2026"), two(i), QStringLiteral("1100%1").arg(i), QStringLiteral("1"), four(j),
                double(i * 100 + j),    1.0};
    return r;
}

// The qryBody column holds null, and the lines travel in the first nested list. That list is
// pushed even when lines is 0, which Stored relies on.
PacketRow HeadRow(int i, int lines)
{
    PacketRow r;
    r.values = {QStringLiteral("2026"),
                two(i),
                QStringLiteral("1100%1").arg(i),
                QStringLiteral("1"),
                QStringLiteral("remark %1").arg(i),
                1.0,
                VarNull()};
    std::vector<PacketRow> body;
    for (int j = 1; j <= lines; ++j)
        body.push_back(BodyRow(i, j));
    r.nested.push_back(std::move(body));
    return r;
}

MemoryTable DocumentTable(int heads, int lines)
{
    MemoryTable t;
    t.fields = HeadFields();
    for (int i = 1; i <= heads; ++i)
        t.rows.push_back(HeadRow(i, lines));
    // Key fields for heads, and for qryBody lines five parts counting the sequence.
    t.keyFields =
        QStringList{QStringLiteral("TC001"), QStringLiteral("TC002"), QStringLiteral("TC003"), QStringLiteral("TC004")};
    t.nestedKeys[QStringLiteral("qryBody")] =
        QStringList{QStringLiteral("TD001"), QStringLiteral("TD002"), QStringLiteral("TD003"), QStringLiteral("TD004"),
                    QStringLiteral("TD005")};
    return t;
}

// Replaces each handler named below and the OnValidate and OnChange of ds's current fields. Each
// new handler appends name:event to the log, e.g. cdsMain:AfterPost or cdsMain.TC008:OnChange.
// Fields added later are not hooked. The handlers hold this, so the log must outlive ds's events.
void EventLog::Watch(ClientDataSet& ds)
{
    const QString n = ds.objectName();
    const auto hook = [this, n](DataSetEvents::Handler& h, const QString& name) {
        h = [this, n, name](ClientDataSet&) { entries_.append(n + u':' + name); };
    };
    hook(ds.BeforeOpen, QStringLiteral("BeforeOpen"));
    hook(ds.AfterOpen, QStringLiteral("AfterOpen"));
    hook(ds.BeforeClose, QStringLiteral("BeforeClose"));
    hook(ds.AfterClose, QStringLiteral("AfterClose"));
    hook(ds.BeforeInsert, QStringLiteral("BeforeInsert"));
    hook(ds.AfterInsert, QStringLiteral("AfterInsert"));
    hook(ds.BeforeEdit, QStringLiteral("BeforeEdit"));
    hook(ds.AfterEdit, QStringLiteral("AfterEdit"));
    hook(ds.BeforePost, QStringLiteral("BeforePost"));
    hook(ds.AfterPost, QStringLiteral("AfterPost"));
    hook(ds.BeforeCancel, QStringLiteral("BeforeCancel"));
    hook(ds.AfterCancel, QStringLiteral("AfterCancel"));
    hook(ds.BeforeDelete, QStringLiteral("BeforeDelete"));
    hook(ds.AfterDelete, QStringLiteral("AfterDelete"));
    hook(ds.BeforeScroll, QStringLiteral("BeforeScroll"));
    hook(ds.AfterScroll, QStringLiteral("AfterScroll"));
    hook(ds.OnNewRecord, QStringLiteral("OnNewRecord"));
    for (Field* f : ds.Fields()) {
        const QString fn = n + u'.' + f->FieldName();
        f->OnValidate = [this, fn](Field&) { entries_.append(fn + QStringLiteral(":OnValidate")); };
        f->OnChange = [this, fn](Field&) { entries_.append(fn + QStringLiteral(":OnChange")); };
    }
}

// Head fields are made in the packet's column order, with sizes and display labels. The body has
// no provider and gets its rows through the head's qryBody field.
Documents::Documents(int heads, int lines, int packetRecords) : provider(DocumentTable(heads, lines))
{
    server.Add(QStringLiteral("pvdMain"), &provider);
    head = new ClientDataSet(&module);
    head->setObjectName(QStringLiteral("cdsMain"));
    head->SetRemoteServer(&server);
    head->SetProviderName(QStringLiteral("pvdMain"));
    head->SetPacketRecords(packetRecords);
    head->SetFetchOnDemand(false);
    const auto text = [](ClientDataSet* ds, const QString& name, int size, const QString& label) {
        auto* f = new StringField(ds);
        f->SetFieldName(name);
        f->SetSize(size);
        f->SetDisplayLabel(label);
        return f;
    };
    text(head, QStringLiteral("TC001"), 4, QStringLiteral("合并报表年度"));
    text(head, QStringLiteral("TC002"), 2, QStringLiteral("合并报表期间"));
    text(head, QStringLiteral("TC003"), 6, QStringLiteral("报表编号"));
    text(head, QStringLiteral("TC004"), 1, QStringLiteral("类别"));
    text(head, QStringLiteral("TC008"), 255, QStringLiteral("备注"));
    (new FloatField(head))->SetFieldName(QStringLiteral("FLAG"));
    qryBody = new DataSetField(head);
    qryBody->SetFieldName(QStringLiteral("qryBody"));

    body = new ClientDataSet(&module);
    body->setObjectName(QStringLiteral("cdsBody1"));
    body->SetDataSetField(qryBody);
    text(body, QStringLiteral("TD001"), 4, QStringLiteral("TD001"));
    text(body, QStringLiteral("TD002"), 2, QStringLiteral("TD002"));
    text(body, QStringLiteral("TD003"), 6, QStringLiteral("TD003"));
    text(body, QStringLiteral("TD004"), 1, QStringLiteral("TD004"));
    text(body, QStringLiteral("TD005"), 4, QStringLiteral("序号"));
    (new FloatField(body))->SetFieldName(QStringLiteral("TD007"));
    (new FloatField(body))->SetFieldName(QStringLiteral("FLAG"));
}

void Documents::Open()
{
    // The head opens first, since the body's rows come through the head's qryBody field.
    head->Open();
    body->Open();
}

// Lists the provider's stored rows as period:sequence=TD007 entries, e.g. 02:0001=201; a head
// without lines gives 02: alone.
QStringList Documents::Stored() const
{
    QStringList out;
    for (const PacketRow& r : provider.Table().rows) {
        QStringList lines;
        for (const PacketRow& line : r.nested.at(0))
            lines << VarToStr(line.values.value(4)) + u'=' + VarToStr(line.values.value(5));
        out << VarToStr(r.values.value(1)) + u':' + lines.join(u',');
    }
    return out;
}

} // namespace qrv::dataset::test
