/*
 * Tests TMT_Doc, the XML settings document (an MT_User root holding Components) that reads layout
 * text, answers lookups by component and grid field, and applies settings to a form's widgets and
 * a grid's fields. Fakes stand in for what the document drives: FakeDBCombo records writes into a
 * data-aware combo box, and FakeField exposes a field only through Qt properties. FakeGrid keeps
 * the field order that a field's Index property changes. Form builds a window with head and foot
 * panels and two tab pages, and snapshot turns its named widgets into text so a test can prove
 * nothing changed.
 */
#include "layout/MT_Doc.h"

#include "language/CodeConverter.h"
#include "platform/automation/Exceptions.h"
#include "tests/support/QtPrinters.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;

namespace {

// A data-aware combo box that records what the document writes through it.
class FakeDBCombo : public QComboBox, public TDataAwareComboBox {
public:
    // The data field is the object name after its first three characters, so cboUDF01 is bound to
    // UDF01.
    FakeDBCombo(const QString& name, QWidget* parent) : QComboBox(parent) { setObjectName(name); }

    bool HasDataSet() const override { return bound; }
    QString DataField() const override { return objectName().mid(3); }
    // Keeps every write in order and reports success, so tests can check which defaults arrived
    // and how many.
    bool ForceFieldText(const QString& text) override
    {
        written << text;
        return true;
    }
    // Keeps the raw text and rebuilds the items from its lines, blank lines dropped, so tests can
    // check both the text received and the item count.
    void SetItemsText(const QString& text) override
    {
        itemsText = text;
        clear();
        addItems(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    }

    // What HasDataSet reports; the ApplyDefaults tests clear it to show that an unbound box gets
    // no default.
    bool bound = true;
    QStringList written;
    QString itemsText;
};

// Declared ahead because FakeField's index accessors reach into the grid's order.
class FakeGrid;

// A dataset field as the grid layout reaches it: by its published properties.
class FakeField : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Index READ Index WRITE SetIndex)
    Q_PROPERTY(bool Visible MEMBER visible)
    Q_PROPERTY(bool ReadOnly MEMBER readOnly)
    Q_PROPERTY(QString DisplayLabel MEMBER displayLabel)
    Q_PROPERTY(int DisplayWidth MEMBER displayWidth)
public:
    // The name becomes the object name, which the grid matches in lookups; memo is fixed at
    // creation.
    FakeField(FakeGrid* grid, const QString& name, bool memo) : memo(memo), grid_(grid) { setObjectName(name); }

    // Index is the field's position in the grid's current order, not a stored value.
    int Index() const;
    void SetIndex(int index);

    bool visible = true;
    bool readOnly = false;
    QString displayLabel;
    int displayWidth = 10;
    // Read through FakeGrid::IsMemoField; ApplyToGrid leaves a memo field's settings alone except
    // Index.
    const bool memo;
    // What the grid's ForceFieldText wrote; empty means no default reached the field.
    QString value;

private:
    FakeGrid* grid_;
};

// A grid over a dataset whose field order changes when a field's Index is set, clamped to the field count.
class FakeGrid : public TLayoutGrid {
public:
    // GridName() answers this name, and ApplyGridDefaults picks its section by it, as the gdBody2
    // grid shows.
    explicit FakeGrid(QString name = QStringLiteral("gdBody1")) : name_(std::move(name)) {}

    // Adds a field at the end of the order. fields owns it while order only points at it, so
    // reordering never frees a field. Returns the field for the test to adjust.
    FakeField* Add(const QString& name, bool memo = false)
    {
        fields.push_back(std::make_unique<FakeField>(this, name, memo));
        order.push_back(fields.back().get());
        return fields.back().get();
    }

    QString GridName() const override { return name_; }
    // Names in the current order, so tests see the effect of Index writes.
    QStringList FieldNames() const override
    {
        QStringList names;
        for (const FakeField* f : order)
            names << f->objectName();
        return names;
    }
    // Linear search by name; an unknown name gives nullptr, which ForceFieldText turns into false.
    QObject* FieldByName(const QString& name) const override
    {
        for (FakeField* f : order)
            if (f->objectName() == name)
                return f;
        return nullptr;
    }
    // The cast relies on every field having come from this grid's Add.
    bool IsMemoField(const QObject* field) const override { return static_cast<const FakeField*>(field)->memo; }
    bool ForceFieldText(const QString& fieldName, const QString& text) override
    {
        auto* field = static_cast<FakeField*>(FieldByName(fieldName));
        if (field)
            field->value = text;
        return field != nullptr;
    }

    std::vector<std::unique_ptr<FakeField>> fields;
    QList<FakeField*> order;
    // Each Index write as name=value in call order, including writes that move nothing.
    QStringList indexWrites;

private:
    QString name_;
};

int FakeField::Index() const
{
    // const_cast is needed because the order list holds non-const pointers.
    return int(grid_->order.indexOf(const_cast<FakeField*>(this)));
}

void FakeField::SetIndex(int index)
{
    // Logs the write, then removes the field and reinserts it at the index clamped to 0..count of
    // the remaining fields. With A B C, C.SetIndex(10) removes C, clamps 10 to 2 and puts C back
    // last.
    grid_->indexWrites << QStringLiteral("%1=%2").arg(objectName()).arg(index);
    grid_->order.removeOne(this);
    grid_->order.insert(qBound(0, index, int(grid_->order.size())), this);
}

// Sets the object name and returns the widget, so creating and naming fit in one expression.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A document window as the layout document finds it: head and foot panels, head pages and controls on them.
struct Form {
    // tbsMain and tbsOther are made without a parent, and addTab places them under the tab widget.
    // edTC003's geometry is what the Parent tests expect to survive a move. With shown false the
    // form stays hidden, so a test can reparent before the first show.
    explicit Form(bool shown = true)
    {
        form.setObjectName(QStringLiteral("frmKtrv31"));
        form.setWindowTitle(QStringLiteral("合并报表"));
        form.resize(800, 600);
        pnlHead = named(new QWidget(&form), "pnlHead");
        pnlFoot = named(new QWidget(&form), "pnlFoot");
        pgHead = named(new QTabWidget(&form), "pgHead");
        tbsMain = named(new QWidget, "tbsMain");
        tbsOther = named(new QWidget, "tbsOther");
        pgHead->addTab(tbsMain, QStringLiteral("基本资料"));
        pgHead->addTab(tbsOther, QStringLiteral("其他资料"));
        edTC003 = named(new QLineEdit(tbsMain), "edTC003");
        edTC003->setGeometry(12, 34, 120, 22);
        lblTC003 = named(new QLabel(QStringLiteral("报表编号"), tbsMain), "lblTC003");
        cboUDF01 = new FakeDBCombo(QStringLiteral("cboUDF01"), tbsMain);
        cboUDF01->move(40, 60);
        cboTC010 = new FakeDBCombo(QStringLiteral("cboTC010"), tbsMain);
        cboTC010->move(40, 90);
        if (shown)
            form.show();
    }

    QWidget form;
    QWidget* pnlHead;
    QWidget* pnlFoot;
    QTabWidget* pgHead;
    QWidget* tbsMain;
    QWidget* tbsOther;
    QLineEdit* edTC003;
    QLabel* lblTC003;
    FakeDBCombo* cboUDF01;
    FakeDBCombo* cboTC010;
};

// Everything of the form a layout can change, as one text to compare before and after.
QString snapshot(const QWidget& form)
{
    // The window title comes first, then one line per named widget in findChildren order. Unnamed
    // widgets and Qt's internal qt_ children are left out, so only what a layout addresses is
    // compared.
    QStringList state{form.windowTitle()};
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        state << QStringLiteral("%1 in %2 at %3,%4 %5x%6 %7 %8")
                     .arg(w->objectName(), w->parentWidget()->objectName())
                     .arg(w->x())
                     .arg(w->y())
                     .arg(w->width())
                     .arg(w->height())
                     .arg(w->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                     .arg(w->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
    return state.join(QLatin1Char('\n'));
}

// Wraps components in an MT_User root with CompanyID 01 and ProgID KTRV31; rest goes after
// Components, where grid sections such as gdBody1 belong.
QString layout(const QString& components, const QString& rest = QString())
{
    return QStringLiteral("<MT_User CompanyID=\"01\" ProgID=\"KTRV31\"><Components>%1</Components>%2</MT_User>")
        .arg(components, rest);
}

// The ID is inserted as given, so callers do any XML escaping themselves, as the apostrophe test
// does with &apos;.
QString component(const QString& id, const QString& settings)
{
    return QStringLiteral("<Component ID=\"%1\">%2</Component>").arg(id, settings);
}

// The exact text Xml() gives for a new document, declaration and comment included, with no white
// space between the parts.
const QString kDefaultXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- VorelERP用户设置 -->"
                                           "<MT_User CompanyID=\"\" ProgID=\"\"><Components/></MT_User>");

// Selects components whose Required element holds -1; ListIds turns the matches into a list of ID
// tails.
const QString kRequired = QStringLiteral("Components/*[Required='-1']");

} // namespace

TEST(MT_DocDefault, IsTheEmptySettingsDocument)
{
    // A default-constructed document already has its MT_User root and its Components element.
    TMT_Doc doc;
    EXPECT_EQ(doc.Xml(), kDefaultXml);
    EXPECT_STREQ(doc.Root().name(), "MT_User");
    EXPECT_STREQ(doc.Components().name(), "Components");
}

TEST(MT_DocDefault, ChangesNothingAndListsNoRequiredField)
{
    // An empty document applied to form and grid must leave the snapshot, the combo's writes and
    // the grid field untouched. It must list no required IDs and keep Xml() as it was, so applying
    // settings adds no elements.
    Form f;
    const QString before = snapshot(f.form);
    TMT_Doc doc;
    doc.ApplyToForm(&f.form);
    doc.ApplyDefaults(&f.form);
    FakeGrid grid;
    grid.Add(QStringLiteral("UDF01"));
    doc.ApplyToGrid(grid, QStringLiteral("gdBody1"));
    doc.ApplyGridDefaults(grid);
    EXPECT_EQ(snapshot(f.form), before);
    EXPECT_TRUE(f.cboUDF01->written.isEmpty());
    EXPECT_TRUE(grid.fields[0]->value.isEmpty());
    EXPECT_EQ(doc.ListIds(kRequired), QString());
    EXPECT_EQ(doc.Xml(), kDefaultXml);
}

TEST(MT_DocLoad, UnusableTextRaisesAndKeepsTheDocument)
{
    // Each text is refused by LoadXml with a message containing "cannot be read", and
    // CreateFromXml throws on it too. The document keeps what it held before, text and lookups
    // alike. Refused: a missing end tag, plain text, no root element, two roots, a trailing NUL,
    // text before the root, CDATA or a second declaration after it, and an empty string.
    const QString unusable[] = {QStringLiteral("<MT_User><Components></MT_User>"),
                                QStringLiteral("not xml"),
                                QStringLiteral("<?xml version=\"1.0\"?><!-- only a comment -->"),
                                QStringLiteral("<MT_User/><Second/>"),
                                QStringLiteral("<MT_User/>") + QChar(0),
                                QStringLiteral("text<MT_User/>"),
                                QStringLiteral("<MT_User/><![CDATA[x]]>"),
                                QStringLiteral("<MT_User/><?xml version=\"1.0\"?>"),
                                QString()};
    for (const QString& text : unusable) {
        SCOPED_TRACE(text.toStdString());
        const QString loaded = layout(component(QStringLiteral("edTC003"), QStringLiteral("<Hint>x</Hint>")));
        auto doc = TMT_Doc::CreateFromXml(loaded);
        const QString before = doc->Xml();
        try {
            doc->LoadXml(text);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("cannot be read"))) << e.Message().toStdString();
        }
        EXPECT_EQ(doc->Xml(), before);
        EXPECT_EQ(doc->GetComponentValue(QStringLiteral("edTC003"), QStringLiteral("Hint")), QStringLiteral("x"));
        EXPECT_THROW(TMT_Doc::CreateFromXml(text), Exception);
    }
}

TEST(MT_DocLoad, ServerTextFallsBackToTheDefaultWithoutTouchingTheForm)
{
    // FromServerText does not throw. Unreadable text gives the default document and a non-empty
    // reason, and applying it changes nothing. An empty text also gives the default document but
    // no reason, and readable text is used with an empty reason.
    Form f;
    const QString before = snapshot(f.form);
    QString reason;
    auto doc = TMT_Doc::FromServerText(QStringLiteral("<MT_User><Components><Component ID=\"edTC003\">"
                                                      "<DCVisible>0</DCVisible></Components></MT_User>"),
                                       &reason);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(doc->Xml(), kDefaultXml);
    doc->ApplyToForm(&f.form);
    EXPECT_EQ(snapshot(f.form), before);

    doc = TMT_Doc::FromServerText(QString(), &reason);
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_EQ(doc->Xml(), kDefaultXml);

    doc = TMT_Doc::FromServerText(
        layout(component(QStringLiteral("edTC003"), QStringLiteral("<DCVisible>0</DCVisible>"))), &reason);
    EXPECT_TRUE(reason.isEmpty());
    doc->ApplyToForm(&f.form);
    EXPECT_TRUE(f.edTC003->isHidden());
}

TEST(MT_DocLoad, MissingComponentsIsCreatedAndAnyRootIsAccepted)
{
    // Any root name is kept; a missing Components element is appended as the root's last child,
    // after the existing ones.
    auto doc = TMT_Doc::CreateFromXml(QStringLiteral("<Settings CompanyID=\"01\"><gdBody1/></Settings>"));
    EXPECT_STREQ(doc->Root().name(), "Settings");
    EXPECT_EQ(doc->Components().parent(), doc->Root());
    EXPECT_EQ(doc->Xml(), QStringLiteral("<Settings CompanyID=\"01\"><gdBody1/><Components/></Settings>"));
}

TEST(MT_DocLoad, WhiteSpaceAroundThePartsIsDropped)
{
    // White space between nodes, CRLF included, is not kept, and the now empty Components
    // serializes self-closed.
    auto doc = TMT_Doc::CreateFromXml(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<!-- c -->\r\n"
                                                     "<MT_User CompanyID=\"01\">\r\n  <Components>\r\n"
                                                     "  </Components>\r\n</MT_User>\r\n"));
    EXPECT_EQ(doc->Xml(), QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- c -->"
                                         "<MT_User CompanyID=\"01\"><Components/></MT_User>"));
}

TEST(MT_DocFind, ChildAndIdLookupsCreateOnlyWhenAsked)
{
    // IDs are compared as plain text whatever quotes or apostrophes they hold, so each of the
    // five, the empty one included, makes and then finds exactly one element. Lookup with create
    // false never adds; with create true it adds only when nothing matches, as the count of five
    // children confirms. FindChild works the same way by element name. A null parent gives a null
    // result even when asked to create.
    TMT_Doc doc;
    const QString ids[] = {QStringLiteral("O'Brien"), QStringLiteral("it''s"), QStringLiteral("say \"hi\""),
                           QStringLiteral("a' or '1'='1"), QString()};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(TMT_Doc::FindById(doc.Components(), QStringLiteral("Component"), false, id));
        const pugi::xml_node created = TMT_Doc::FindById(doc.Components(), QStringLiteral("Component"), true, id);
        ASSERT_TRUE(created);
        EXPECT_EQ(QString::fromUtf8(created.attribute("ID").value()), id);
        EXPECT_EQ(TMT_Doc::FindById(doc.Components(), QStringLiteral("Component"), false, id), created);
        EXPECT_EQ(TMT_Doc::FindById(doc.Components(), QStringLiteral("Component"), true, id), created);
    }
    EXPECT_EQ(std::distance(doc.Components().children().begin(), doc.Components().children().end()), 5);
    // Another element name with the same ID is another element.
    EXPECT_FALSE(TMT_Doc::FindById(doc.Components(), QStringLiteral("Field"), false, QStringLiteral("O'Brien")));

    EXPECT_FALSE(TMT_Doc::FindChild(doc.Root(), QStringLiteral("gdBody1"), false));
    const pugi::xml_node grid = TMT_Doc::FindChild(doc.Root(), QStringLiteral("gdBody1"), true);
    EXPECT_EQ(TMT_Doc::FindChild(doc.Root(), QStringLiteral("gdBody1"), false), grid);
    EXPECT_EQ(TMT_Doc::FindChild(doc.Root(), QStringLiteral("Components"), false), doc.Components());
    EXPECT_FALSE(TMT_Doc::FindChild(pugi::xml_node(), QStringLiteral("gdBody1"), true));
}

TEST(MT_DocFind, IdWithApostropheReadsItsValues)
{
    // Attribute values escaped in the text (&apos;, &quot;) are matched by their unescaped
    // characters.
    auto doc = TMT_Doc::CreateFromXml(
        layout(component(QStringLiteral("ed&apos;TC003"), QStringLiteral("<DataSource>FCSTA</DataSource>")),
               QStringLiteral("<gdBody1><Field ID=\"TD&apos;&quot;01\"><F2Field>TD004</F2Field></Field></gdBody1>")));
    EXPECT_EQ(doc->GetComponentValue(QStringLiteral("ed'TC003"), QStringLiteral("DataSource")),
              QStringLiteral("FCSTA"));
    EXPECT_EQ(doc->GetFieldValue(QStringLiteral("gdBody1"), QStringLiteral("TD'\"01"), QStringLiteral("F2Field")),
              QStringLiteral("TD004"));
}

TEST(MT_DocValues, LookupsAnswerTextOrTheNotFoundMarker)
{
    // The element text is all the text inside it, CDATA and child elements included, so F2Field
    // reads TA001<x.
    auto doc = TMT_Doc::CreateFromXml(
        layout(component(QStringLiteral("edTC005"), QStringLiteral("<DataSource>FCSTA</DataSource><RefFileID/>"
                                                                   "<F2Field>TA<![CDATA[001<]]><b>x</b></F2Field>")),
               QStringLiteral("<gdBody1><Field ID=\"TD004\"><Required>-1</Required></Field></gdBody1>")));
    // NotFound() is two NUL characters. It tells an absent element from an empty one, which gives
    // an empty string as RefFileID does. Element names are case-sensitive, and an unknown ID, grid
    // or element gives the marker.
    const QString marker(2, QChar(0));
    EXPECT_EQ(TMT_Doc::NotFound(), marker);
    struct Case {
        QString id, name, expected;
    } componentCases[] = {
        {QStringLiteral("edTC005"), QStringLiteral("DataSource"), QStringLiteral("FCSTA")},
        {QStringLiteral("edTC005"), QStringLiteral("RefFileID"), QString()},
        {QStringLiteral("edTC005"), QStringLiteral("F2Field"), QStringLiteral("TA001<x")},
        {QStringLiteral("edTC005"), QStringLiteral("datasource"), marker},
        {QStringLiteral("edTC006"), QStringLiteral("DataSource"), marker},
    };
    for (const Case& c : componentCases)
        EXPECT_EQ(doc->GetComponentValue(c.id, c.name), c.expected)
            << c.id.toStdString() << " " << c.name.toStdString();
    EXPECT_EQ(doc->GetFieldValue(QStringLiteral("gdBody1"), QStringLiteral("TD004"), QStringLiteral("Required")),
              QStringLiteral("-1"));
    EXPECT_EQ(doc->GetFieldValue(QStringLiteral("gdBody1"), QStringLiteral("TD005"), QStringLiteral("Required")),
              marker);
    EXPECT_EQ(doc->GetFieldValue(QStringLiteral("gdBody2"), QStringLiteral("TD004"), QStringLiteral("Required")),
              marker);
    EXPECT_EQ(doc->GetFieldValue(QStringLiteral("gdBody1"), QStringLiteral("TD004"), QStringLiteral("Index")), marker);
}

TEST(MT_DocListIds, LastFiveCharactersOfTheSelectedIdsInDocumentOrder)
{
    // ListIds joins with commas the last five characters of each selected element's ID, in
    // document order: edTC003 gives TC003, and the shorter C6 stays whole. The path is relative to
    // the root. One that selects attributes adds nothing, while a malformed path or an expression
    // that is not a node selection throws.
    auto doc = TMT_Doc::CreateFromXml(
        layout(component(QStringLiteral("edTC003"), QStringLiteral("<Required>-1</Required>")) +
                   component(QStringLiteral("edTC004"), QStringLiteral("<Required>0</Required>")) +
                   component(QStringLiteral("TC005"), QStringLiteral("<Caption>x</Caption><Required>-1</Required>")) +
                   component(QStringLiteral("C6"), QStringLiteral("<Required>-1</Required>")),
               QStringLiteral("<gdBody1><Field ID=\"TD004\"><Required>-1</Required></Field>"
                              "<Field ID=\"TD003\"><Required>-1</Required></Field></gdBody1>")));
    EXPECT_EQ(doc->ListIds(kRequired), QStringLiteral("TC003,TC005,C6"));
    EXPECT_EQ(doc->ListIds(QStringLiteral("gdBody1/*[Required='-1']")), QStringLiteral("TD004,TD003"));
    EXPECT_EQ(doc->ListIds(QStringLiteral("gdBody2/*[Required='-1']")), QString());
    // Selections that pick no elements contribute nothing.
    EXPECT_EQ(doc->ListIds(QStringLiteral("Components/Component/@ID")), QString());
    EXPECT_THROW(doc->ListIds(QStringLiteral("Components/*[")), Exception);
    EXPECT_THROW(doc->ListIds(QStringLiteral("count(Components)")), Exception);
}

TEST(MT_DocRules, BooleanTexts)
{
    // The cases give false for non-empty values that are pieces of the false words and their '||'
    // separators, letter case ignored ('lse', '||', 'N||F', 'FALSE|'). They give true for an empty
    // value and for anything else, such as 'NO', '00' or 'N '.
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {
        {"N", false}, {"n", false},  {"FALSE", false}, {"false", false},  {"0", false},
        {"F", false}, {"||", false}, {"lse", false},   {"N||F", false},   {"", true},
        {"Y", true},  {"1", true},   {"-1", true},     {"TRUE", true},    {"NO", true},
        {"00", true}, {" ", true},   {"N ", true},     {"FALSE|", false},
    };
    Form f;
    TMT_Doc doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromLatin1(c.value);
        EXPECT_EQ(TMT_Doc::IsTrueText(value), c.expected);
        // Boolean properties follow the rule, and DCVisible shows or hides by it.
        doc.SetProperty(f.edTC003, QStringLiteral("Enabled"), value);
        EXPECT_EQ(f.edTC003->isEnabled(), c.expected);
        doc.SetProperty(f.lblTC003, QStringLiteral("DCVisible"), value);
        EXPECT_EQ(f.lblTC003->isVisible(), c.expected);
    }
}

TEST(MT_DocSetProperty, PropertiesByTheirKind)
{
    // Numeric properties take decimal or $-prefixed hex text, so Top $10 puts the edit at y 16,
    // and 'wide' leaves the width alone. Hint sets the tooltip, boolean properties follow
    // IsTrueText, and unknown names are ignored. DisplayLabel sets a label's text or, on a field,
    // its published property. A null object is a no-op.
    Form f;
    TMT_Doc doc;
    doc.SetProperty(f.edTC003, QStringLiteral("Left"), QStringLiteral("30"));
    doc.SetProperty(f.edTC003, QStringLiteral("Top"), QStringLiteral("$10"));
    doc.SetProperty(f.edTC003, QStringLiteral("Width"), QStringLiteral("wide"));
    doc.SetProperty(f.edTC003, QStringLiteral("Hint"), QStringLiteral("报表编号说明"));
    doc.SetProperty(f.edTC003, QStringLiteral("ReadOnly"), QStringLiteral("-1"));
    doc.SetProperty(f.edTC003, QStringLiteral("NoSuchProperty"), QStringLiteral("1"));
    EXPECT_EQ(f.edTC003->geometry(), QRect(30, 16, 120, 22));
    EXPECT_EQ(f.edTC003->toolTip(), QStringLiteral("报表编号说明"));
    EXPECT_TRUE(f.edTC003->isReadOnly());

    doc.SetProperty(f.lblTC003, QStringLiteral("DisplayLabel"), QStringLiteral("编号"));
    EXPECT_EQ(f.lblTC003->text(), QStringLiteral("编号"));
    FakeGrid grid;
    FakeField* field = grid.Add(QStringLiteral("TD004"));
    doc.SetProperty(field, QStringLiteral("DisplayLabel"), QStringLiteral("金额"));
    doc.SetProperty(field, QStringLiteral("DisplayWidth"), QStringLiteral("14"));
    doc.SetProperty(field, QStringLiteral("ReadOnly"), QStringLiteral("Y"));
    EXPECT_EQ(field->displayLabel, QStringLiteral("金额"));
    EXPECT_EQ(field->displayWidth, 14);
    EXPECT_TRUE(field->readOnly);
    doc.SetProperty(nullptr, QStringLiteral("Hint"), QStringLiteral("x"));
}

TEST(MT_DocSetProperty, DCVisibleOnAPageSetsItsTab)
{
    // DCVisible on a page hides or shows its tab in the owning tab widget, leaving the other tab
    // alone; an empty value counts as true and brings the tab back.
    Form f;
    TMT_Doc doc;
    doc.SetProperty(f.tbsOther, QStringLiteral("DCVisible"), QStringLiteral("0"));
    EXPECT_FALSE(f.pgHead->isTabVisible(1));
    EXPECT_TRUE(f.pgHead->isTabVisible(0));
    doc.SetProperty(f.tbsOther, QStringLiteral("DCVisible"), QString());
    EXPECT_TRUE(f.pgHead->isTabVisible(1));
}

TEST(MT_DocSetProperty, ParentMovesToPanelsAndPages)
{
    // Tail or 单尾 moves the edit to the foot panel, Header or 单头 to the head panel, and a page's
    // object name or tab caption to that page. Matching is case-sensitive. An unknown value, an
    // empty one or the tab widget's own name leave the edit on tbsMain. Position, size and the
    // edit's own visibility are kept in every case.
    struct Case {
        QString value;
        const char* parent;
    } cases[] = {
        {QStringLiteral("Tail"), "pnlFoot"},
        {QStringLiteral("单尾"), "pnlFoot"},
        {QStringLiteral("Header"), "pnlHead"},
        {QStringLiteral("单头"), "pnlHead"},
        {QStringLiteral("tbsOther"), "tbsOther"},
        {QStringLiteral("其他资料"), "tbsOther"},
        {QStringLiteral("tail"), "tbsMain"},
        {QStringLiteral("tbsNone"), "tbsMain"},
        {QString(), "tbsMain"},
        {QStringLiteral("pgHead"), "tbsMain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        Form f;
        TMT_Doc doc;
        doc.SetProperty(f.edTC003, QStringLiteral("Parent"), c.value);
        EXPECT_EQ(f.edTC003->parentWidget()->objectName(), QString::fromLatin1(c.parent));
        EXPECT_EQ(f.edTC003->geometry(), QRect(12, 34, 120, 22));
        EXPECT_TRUE(f.edTC003->isVisibleTo(f.edTC003->parentWidget()));
    }
}

TEST(MT_DocSetProperty, ParentKeepsTheControlsOwnVisibility)
{
    // A control hidden before the move stays hidden once the form is shown, and one not hidden
    // ends up visible. This holds whether the form was shown before the move or not yet.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown form" : "form not shown yet");
        Form f(shown);
        TMT_Doc doc;
        f.edTC003->hide();
        doc.SetProperty(f.edTC003, QStringLiteral("Parent"), QStringLiteral("Header"));
        doc.SetProperty(f.lblTC003, QStringLiteral("Parent"), QStringLiteral("Tail"));
        f.form.show();
        EXPECT_EQ(f.edTC003->parentWidget(), f.pnlHead);
        EXPECT_FALSE(f.edTC003->isVisible());
        EXPECT_EQ(f.lblTC003->parentWidget(), f.pnlFoot);
        EXPECT_TRUE(f.lblTC003->isVisible());
    }
}

TEST(MT_DocSetProperty, ParentLastMatchingPageWins)
{
    // Pages are matched by name or caption, and a later page overrides an earlier match. First,
    // page 0's caption and page 1's name both read tbsOther, and page 1 wins. Then page 0 is named
    // tbsMain and page 1 is captioned tbsMain, and page 1 wins again.
    Form f;
    // The first page is captioned like the second page's name.
    f.pgHead->setTabText(0, QStringLiteral("tbsOther"));
    TMT_Doc doc;
    doc.SetProperty(f.lblTC003, QStringLiteral("Parent"), QStringLiteral("tbsOther"));
    EXPECT_EQ(f.lblTC003->parentWidget(), f.tbsOther);
    // And the other way round.
    f.pgHead->setTabText(0, QStringLiteral("基本资料"));
    f.pgHead->setTabText(1, QStringLiteral("tbsMain"));
    doc.SetProperty(f.lblTC003, QStringLiteral("Parent"), QStringLiteral("tbsMain"));
    EXPECT_EQ(f.lblTC003->parentWidget(), f.tbsOther);
}

TEST(MT_DocSetProperty, ParentNeverMovesAControlIntoItself)
{
    // A move is refused when the target is the control itself or lies inside it: the tab widget
    // stays on the form, the form stays top-level, and the head panel is not moved into itself.
    Form f;
    TMT_Doc doc;
    doc.SetProperty(f.pgHead, QStringLiteral("Parent"), QStringLiteral("tbsOther"));
    EXPECT_EQ(f.pgHead->parentWidget(), &f.form);
    doc.SetProperty(&f.form, QStringLiteral("Parent"), QStringLiteral("Header"));
    EXPECT_EQ(f.form.parentWidget(), nullptr);
    doc.SetProperty(f.pnlHead, QStringLiteral("Parent"), QStringLiteral("Header"));
    EXPECT_EQ(f.pnlHead->parentWidget(), &f.form);
}

TEST(MT_DocSetProperty, ItemsOnUserDefinedDataAwareComboBoxes)
{
    // Items reach only data-aware combo boxes whose field is user-defined: cboUDF01 gets them,
    // cboTC010 is data-aware but not user-defined, and the plain cboUDF02 keeps its own items.
    // Each CR LF inside an item becomes a tab and each newline separates items. So the stored text
    // arrives as '母公司\t1\n子公司\t2' and makes two items.
    Form f;
    auto* plain = named(new QComboBox(f.tbsMain), "cboUDF02");
    plain->addItems({QStringLiteral("a"), QStringLiteral("b")});
    auto doc = TMT_Doc::CreateFromXml(layout(
        component(QStringLiteral("cboUDF01"), QStringLiteral("<Items>母公司&#13;&#10;1\n子公司&#13;&#10;2</Items>")) +
        component(QStringLiteral("cboTC010"), QStringLiteral("<Items>x&#13;&#10;1</Items>")) +
        component(QStringLiteral("cboUDF02"), QStringLiteral("<Items>y&#13;&#10;2</Items>"))));
    doc->ApplyToForm(&f.form);
    EXPECT_EQ(f.cboUDF01->itemsText, QStringLiteral("母公司\t1\n子公司\t2"));
    EXPECT_EQ(f.cboUDF01->count(), 2);
    EXPECT_TRUE(f.cboTC010->itemsText.isEmpty());
    EXPECT_EQ(f.cboTC010->count(), 0);
    EXPECT_EQ(plain->count(), 2);
    EXPECT_EQ(plain->itemText(0), QStringLiteral("a"));
}

TEST(MT_DocConverter, StoredTextsAndTheHeadAndFootWordsReachTheClientConverted)
{
    // Configured so that stored simplified text reaches the client as traditional text. The Hint
    // reaches the form converted, and the document itself then answers the converted value. The
    // head and foot words and page captions are compared after conversion, which is why the
    // caption is set to the converted text.
    Form f;
    TCodeConverter converter;
    converter.Configure(QStringLiteral("936"), QStringLiteral("950"), QStringLiteral("936"), 2, 0);
    auto* footEdit = named(new QLineEdit(f.tbsMain), "edTC006");
    auto doc = TMT_Doc::CreateFromXml(
        layout(component(QStringLiteral("edTC003"), QStringLiteral("<Parent>单头</Parent><Hint>报表编号</Hint>")) +
               component(QStringLiteral("lblTC003"), QStringLiteral("<Parent>其他资料</Parent>")) +
               component(QStringLiteral("edTC006"), QStringLiteral("<Parent>单尾</Parent>"))));
    doc->SetConverter(&converter);
    f.pgHead->setTabText(1, converter.TextToUi(QStringLiteral("其他资料")));
    doc->ApplyToForm(&f.form);
    EXPECT_EQ(f.edTC003->parentWidget(), f.pnlHead);
    EXPECT_EQ(f.edTC003->toolTip(), QStringLiteral("報表編號"));
    EXPECT_EQ(f.lblTC003->parentWidget(), f.tbsOther);
    EXPECT_EQ(footEdit->parentWidget(), f.pnlFoot);
    EXPECT_EQ(doc->GetComponentValue(QStringLiteral("edTC003"), QStringLiteral("Hint")), QStringLiteral("報表編號"));

    // A value already in the client's characters matches the converted word; the stored word no longer does.
    doc->SetProperty(footEdit, QStringLiteral("Parent"), QStringLiteral("單頭"));
    EXPECT_EQ(footEdit->parentWidget(), f.pnlHead);
    doc->SetProperty(footEdit, QStringLiteral("Parent"), QStringLiteral("单尾"));
    EXPECT_EQ(footEdit->parentWidget(), f.pnlHead);
}

TEST(MT_DocApplyToForm, ComponentsByIdTheFormByItsNameUnknownOnesSkipped)
{
    // A component whose ID is the form's object name applies to the form itself; Caption sets the
    // title. Unknown IDs, an empty ID, elements other than Component and comment nodes are
    // skipped. One component's settings all apply: edTC003 moves to the foot panel at x 200 with
    // its old y, gets the hint and is hidden. A null form is a no-op.
    Form f;
    auto doc = TMT_Doc::CreateFromXml(layout(
        component(QStringLiteral("frmKtrv31"), QStringLiteral("<Caption>合并报表资料</Caption>")) +
        component(QStringLiteral("edNoSuch"), QStringLiteral("<Parent>Tail</Parent>")) +
        component(QString(), QStringLiteral("<Hint>nameless</Hint>")) +
        component(QStringLiteral("edTC003"),
                  QStringLiteral("<Left>200</Left><Parent>Tail</Parent><Hint>编号</Hint><DCVisible>N</DCVisible>")) +
        QStringLiteral("<Other ID=\"lblTC003\"><Caption>x</Caption></Other>") +
        component(QStringLiteral("lblTC003"), QStringLiteral("<DisplayLabel>编号</DisplayLabel><!-- c -->"))));
    doc->ApplyToForm(&f.form);
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("合并报表资料"));
    EXPECT_EQ(f.edTC003->parentWidget(), f.pnlFoot);
    EXPECT_EQ(f.edTC003->pos(), QPoint(200, 34));
    EXPECT_EQ(f.edTC003->toolTip(), QStringLiteral("编号"));
    EXPECT_TRUE(f.edTC003->isHidden());
    EXPECT_EQ(f.lblTC003->text(), QStringLiteral("编号"));
    for (QWidget* w : f.form.findChildren<QWidget*>())
        EXPECT_NE(w->toolTip(), QStringLiteral("nameless")) << w->objectName().toStdString();
    doc->ApplyToForm(nullptr);
}

TEST(MT_DocApplyDefaults, OnlyVisiblePlacedBoundComboBoxes)
{
    // A default is written only into a data-aware combo box that is visible, placed at a left
    // above 0 and bound to a dataset; each false case breaks one of these conditions.
    struct Case {
        bool visible;
        int left;
        bool bound;
        bool written;
    } cases[] = {
        {true, 40, true, true},  {false, 40, true, false}, {true, 0, true, false},
        {true, -5, true, false}, {true, 40, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " " << c.left << " " << c.bound);
        Form f;
        f.cboUDF01->setVisible(c.visible);
        f.cboUDF01->move(c.left, 60);
        f.cboUDF01->bound = c.bound;
        auto doc = TMT_Doc::CreateFromXml(
            layout(component(QStringLiteral("cboUDF01"), QStringLiteral("<DEFAULTTEXT>母公司</DEFAULTTEXT>"))));
        doc->ApplyDefaults(&f.form);
        EXPECT_EQ(f.cboUDF01->written, c.written ? QStringList{QStringLiteral("母公司")} : QStringList());
    }
}

TEST(MT_DocApplyDefaults, DefaultTextInAnyLetterCaseAndNotEmpty)
{
    // Every DEFAULTTEXT element, in any letter case, is written in document order, empty ones
    // skipped; other elements such as Caption are not. A plain edit and an unknown ID get nothing,
    // and cboTC010, having no setting, gets nothing either.
    Form f;
    auto* edit = named(new QLineEdit(f.tbsMain), "edTC004");
    edit->move(40, 40);
    auto doc = TMT_Doc::CreateFromXml(layout(
        component(QStringLiteral("cboUDF01"), QStringLiteral("<DefaultText>1</DefaultText><defaulttext>2</defaulttext>"
                                                             "<DEFAULTTEXT></DEFAULTTEXT><Caption>3</Caption>")) +
        component(QStringLiteral("edTC004"), QStringLiteral("<DEFAULTTEXT>4</DEFAULTTEXT>")) +
        component(QStringLiteral("cboNoSuch"), QStringLiteral("<DEFAULTTEXT>5</DEFAULTTEXT>"))));
    doc->ApplyDefaults(&f.form);
    EXPECT_EQ(f.cboUDF01->written, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(f.cboTC010->written.isEmpty());
}

TEST(MT_DocApplyGridDefaults, UserDefinedVisibleDropDownFieldsOnly)
{
    // Grid defaults go only to visible fields named UDF with ControlType Combo and a DefaultText
    // not blank once trimmed. The value is written trimmed, and a read-only field is written
    // without its flag changing. UDF06, with lower-case combo and upper-case DEFAULTTEXT, gets
    // nothing, and the setting for UDF05, which the grid lacks, is dropped. The section follows
    // the grid's name, so gdBody2's UDF02 reaches only the other grid.
    FakeGrid grid;
    FakeField* udf01 = grid.Add(QStringLiteral("UDF01"));
    udf01->readOnly = true;
    FakeField* udf02 = grid.Add(QStringLiteral("UDF02"));
    FakeField* td004 = grid.Add(QStringLiteral("TD004"));
    FakeField* udf03 = grid.Add(QStringLiteral("UDF03"));
    udf03->visible = false;
    FakeField* udf04 = grid.Add(QStringLiteral("UDF04"));
    FakeField* udf06 = grid.Add(QStringLiteral("UDF06"));
    // Builds one Field element; the settings arrive as UTF-8 literals.
    auto field = [](const char* id, const char* settings) {
        return QStringLiteral("<Field ID=\"%1\">%2</Field>").arg(QLatin1String(id), QString::fromUtf8(settings));
    };
    auto doc = TMT_Doc::CreateFromXml(layout(
        QString(), QStringLiteral("<gdBody1>%1</gdBody1><gdBody2>%2</gdBody2>")
                       .arg(field("UDF01", "<ControlType>Combo</ControlType><DefaultText>  子公司 </DefaultText>") +
                                field("UDF02", "<ControlType>Edit</ControlType><DefaultText>x</DefaultText>") +
                                field("TD004", "<ControlType>Combo</ControlType><DefaultText>x</DefaultText>") +
                                field("UDF03", "<ControlType>Combo</ControlType><DefaultText>x</DefaultText>") +
                                field("UDF04", "<ControlType>Combo</ControlType><DefaultText>  </DefaultText>") +
                                field("UDF05", "<ControlType>Combo</ControlType><DefaultText>x</DefaultText>") +
                                field("UDF06", "<ControlType>combo</ControlType><DEFAULTTEXT>x</DEFAULTTEXT>"),
                            field("UDF02", "<ControlType>Combo</ControlType><DefaultText>y</DefaultText>"))));
    doc->ApplyGridDefaults(grid);
    EXPECT_EQ(udf01->value, QStringLiteral("子公司"));
    EXPECT_TRUE(udf01->readOnly);
    for (const FakeField* untouched : {udf02, td004, udf03, udf04, udf06})
        EXPECT_TRUE(untouched->value.isEmpty()) << untouched->objectName().toStdString();

    FakeGrid other(QStringLiteral("gdBody2"));
    other.Add(QStringLiteral("UDF02"));
    doc->ApplyGridDefaults(other);
    EXPECT_EQ(other.fields[0]->value, QStringLiteral("y"));
}

TEST(MT_DocApplyToGrid, FieldSettingsExceptOnMemoFields)
{
    // ApplyToGrid copies a section's settings to the fields of the same name. A memo field keeps
    // its label and visibility but still takes its Index, which moves TD005 first. A field the
    // grid lacks and a section the document lacks change nothing, and each call reads only the
    // section it names.
    FakeGrid grid;
    FakeField* td003 = grid.Add(QStringLiteral("TD003"));
    FakeField* td004 = grid.Add(QStringLiteral("TD004"));
    FakeField* memo = grid.Add(QStringLiteral("TD005"), true);
    auto doc = TMT_Doc::CreateFromXml(layout(
        QString(), QStringLiteral("<gdBody1><Field ID=\"TD003\"><DisplayLabel>项目</DisplayLabel><Visible>N</Visible>"
                                  "<DisplayWidth>30</DisplayWidth></Field>"
                                  "<Field ID=\"TD005\"><DisplayLabel>备注</DisplayLabel><Visible>0</Visible>"
                                  "<Index>0</Index></Field>"
                                  "<Field ID=\"TD009\"><DisplayLabel>无</DisplayLabel></Field></gdBody1>"
                                  "<gdBody2><Field ID=\"TD004\"><DisplayLabel>金额</DisplayLabel></Field></gdBody2>")));
    doc->ApplyToGrid(grid, QStringLiteral("gdBody1"));
    EXPECT_EQ(td003->displayLabel, QStringLiteral("项目"));
    EXPECT_FALSE(td003->visible);
    EXPECT_EQ(td003->displayWidth, 30);
    EXPECT_TRUE(td004->displayLabel.isEmpty());
    EXPECT_TRUE(memo->displayLabel.isEmpty());
    EXPECT_TRUE(memo->visible);
    // A memo field keeps its settings but still takes its column position.
    EXPECT_EQ(grid.FieldNames(),
              (QStringList{QStringLiteral("TD005"), QStringLiteral("TD003"), QStringLiteral("TD004")}));
    doc->ApplyToGrid(grid, QStringLiteral("gdNone"));
    doc->ApplyToGrid(grid, QStringLiteral("gdBody2"));
    EXPECT_EQ(td004->displayLabel, QStringLiteral("金额"));
}

TEST(MT_DocApplyToGrid, IndexesAppliedLastInTextOrder)
{
    // Starting from A B C: A=2 gives B C A, and C=10 clamps to the end, giving B A C. The second
    // C=10 keeps that order, and A=2 again gives B C A. B's value x is never written.
    FakeGrid grid;
    grid.Add(QStringLiteral("A"));
    grid.Add(QStringLiteral("B"));
    grid.Add(QStringLiteral("C"));
    auto doc =
        TMT_Doc::CreateFromXml(layout(QString(), QStringLiteral("<gdBody1><Field ID=\"A\"><Index>2</Index></Field>"
                                                                "<Field ID=\"C\"><Index>10</Index></Field>"
                                                                "<Field ID=\"B\"><Index>x</Index></Field></gdBody1>")));
    doc->ApplyToGrid(grid, QStringLiteral("gdBody1"));
    // Field order first, then "10" before "2"; a value that is no number moves nothing.
    EXPECT_EQ(grid.indexWrites, (QStringList{QStringLiteral("A=2"), QStringLiteral("C=10"), QStringLiteral("C=10"),
                                             QStringLiteral("A=2")}));
    EXPECT_EQ(grid.FieldNames().join(QLatin1Char(' ')), QStringLiteral("B C A"));
}

#include "MT_DocTest.moc"
