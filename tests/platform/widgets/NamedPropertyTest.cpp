/*
 * Tests the layer that reads and writes widget properties by the names the documents use, such as
 * Caption, Left, Font.Style or Items_3, and reports the kind of each name. A path splits at dots
 * into nested members and at an underscore and number into one element of a list or collection.
 * Names match regardless of case, and a class's own Q_PROPERTY declarations answer through the
 * same calls. A missing component, an unknown name or a value of the wrong kind is expected to
 * change nothing and read back empty or 0.
 */
#include "platform/widgets/NamedProperty.h"
#include "tests/support/QtPrinters.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

// A class of our own that publishes properties by the names the documents use.
class TFieldLike : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DisplayLabel MEMBER displayLabel)
    Q_PROPERTY(int Index MEMBER index)
    Q_PROPERTY(bool ReadOnly MEMBER readOnly)
    Q_PROPERTY(Alignment Alignment MEMBER alignment)
public:
    // Q_ENUM lets the enumerator names travel as text, so "taCenter" sets the value and reads back
    // by name.
    enum Alignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(Alignment)
    QString displayLabel;
    int index = 0;
    bool readOnly = false;
    Alignment alignment = taLeftJustify;
};

} // namespace

TEST(NamedProperty, KindsOfTheMappedNames)
{
    QWidget form;
    auto* button = new QPushButton(QStringLiteral("确定"), &form);
    auto* edit = new QLineEdit(&form);
    auto* combo = new QComboBox(&form);
    auto* memo = new QPlainTextEdit(&form);
    struct Case {
        QObject* component;
        const char* name;
        TPropKind kind;
    };
    // Visible and ReadOnly count as Enumeration, Font and string lists as Class, Font.Style as
    // Set; a name the widget kind lacks, a member of a non-class such as Caption.Length, and Qt's
    // own objectName answer None, while Name maps.
    const Case cases[] = {
        {button, "Caption", TPropKind::String},      {button, "Hint", TPropKind::String},
        {button, "Visible", TPropKind::Enumeration}, {button, "Left", TPropKind::Integer},
        {button, "Color", TPropKind::Integer},       {button, "Font", TPropKind::Class},
        {button, "Font.Name", TPropKind::String},    {button, "Font.Style", TPropKind::Set},
        {button, "caption", TPropKind::String},      {edit, "Text", TPropKind::String},
        {edit, "ReadOnly", TPropKind::Enumeration},  {edit, "Caption", TPropKind::None},
        {combo, "Items", TPropKind::Class},          {combo, "Style", TPropKind::Enumeration},
        {memo, "Lines", TPropKind::Class},           {button, "Items", TPropKind::None},
        {button, "Font.Nothing", TPropKind::None},   {button, "Caption.Length", TPropKind::None},
        {&form, "Caption", TPropKind::String},       {button, "Text", TPropKind::None},
        {button, "objectName", TPropKind::None},     {button, "Name", TPropKind::String},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropType(c.component, QString::fromLatin1(c.name)), c.kind) << c.name;
    EXPECT_TRUE(IsPublishedProp(button, QStringLiteral("Caption")));
    EXPECT_FALSE(IsPublishedProp(button, QStringLiteral("Nonsense")));
}

// With a null component, reads answer an empty string or 0 and writes return without effect.
TEST(NamedProperty, MissingComponentNameOrPropertyDoesNothing)
{
    QPushButton button(QStringLiteral("OK"));
    EXPECT_FALSE(IsPublishedProp(nullptr, QStringLiteral("Caption")));
    EXPECT_EQ(GetStrProp(nullptr, QStringLiteral("Caption")), QString());
    EXPECT_EQ(GetOrdProp(nullptr, QStringLiteral("Left")), 0);
    SetStrProp(nullptr, QStringLiteral("Caption"), QStringLiteral("x"));
    SetOrdProp(nullptr, QStringLiteral("Left"), 3);
    EXPECT_EQ(GetStrProp(&button, QString()), QString());
    SetStrProp(&button, QString(), QStringLiteral("x"));
    SetStrProp(&button, QStringLiteral("Nonsense"), QStringLiteral("x"));
    EXPECT_EQ(GetStrProp(&button, QStringLiteral("Nonsense")), QString());
    // Kinds are kept apart: a text never lands in an ordinal property and the reverse.
    SetStrProp(&button, QStringLiteral("Left"), QStringLiteral("12"));
    SetOrdProp(&button, QStringLiteral("Caption"), 12);
    EXPECT_EQ(GetOrdProp(&button, QStringLiteral("Caption")), 0);
    EXPECT_EQ(GetStrProp(&button, QStringLiteral("Left")), QString());
    // Both mismatched writes must leave the text "OK" and the x position 0 untouched.
    EXPECT_EQ(button.text(), QStringLiteral("OK"));
    EXPECT_EQ(button.x(), 0);
}

TEST(NamedProperty, CaptionMeansTheVisibleTitleOfEachKindOfWidget)
{
    QWidget form;
    auto* label = new QLabel(&form);
    auto* group = new QGroupBox(&form);
    auto* tabs = new QTabWidget(&form);
    auto* page = new QWidget;
    // addTab reparents the page into the tab widget, so its Caption has to set the tab's text
    // rather than a window title.
    tabs->addTab(page, QStringLiteral("基本"));
    for (QObject* c : {static_cast<QObject*>(label), static_cast<QObject*>(group), static_cast<QObject*>(page),
                       static_cast<QObject*>(&form)})
        SetStrProp(c, QStringLiteral("Caption"), QStringLiteral("单头"));
    EXPECT_EQ(label->text(), QStringLiteral("单头"));
    EXPECT_EQ(group->title(), QStringLiteral("单头"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("单头"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("单头"));
    // Reading goes the same way: the page's Caption is its tab text.
    EXPECT_EQ(GetStrProp(page, QStringLiteral("Caption")), QStringLiteral("单头"));

    // TabVisible on a page hides its tab; 0 means hidden and reads back as 0.
    SetOrdProp(page, QStringLiteral("TabVisible"), 0);
    EXPECT_FALSE(tabs->isTabVisible(0));
    EXPECT_EQ(GetOrdProp(page, QStringLiteral("TabVisible")), 0);
}

TEST(NamedProperty, GeometryVisibilityAndColour)
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    SetOrdProp(edit, QStringLiteral("Left"), 40);
    SetOrdProp(edit, QStringLiteral("Top"), 12);
    // Each of Left, Top, Width and Height sets one part of the geometry, together giving QRect(40,
    // 12, 120, 22).
    SetOrdProp(edit, QStringLiteral("Width"), 120);
    SetOrdProp(edit, QStringLiteral("Height"), 22);
    EXPECT_EQ(edit->geometry(), QRect(40, 12, 120, 22));
    EXPECT_EQ(GetOrdProp(edit, QStringLiteral("Width")), 120);
    // Visible is the control's own flag, also while its window is not shown.
    EXPECT_EQ(GetOrdProp(edit, QStringLiteral("Visible")), 1);
    SetOrdProp(edit, QStringLiteral("Visible"), 0);
    EXPECT_TRUE(edit->isHidden());
    SetOrdProp(edit, QStringLiteral("Enabled"), 0);
    EXPECT_FALSE(edit->isEnabled());
    // The $ value is hex in BGR order: blue AF, green FF, red FF, which is QColor(255, 255, 175)
    // on the Base palette role.
    SetPropValue(edit, QStringLiteral("Color"), QStringLiteral("$AFFFFF")); // light yellow, as BGR
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 175));
    // The ordinal reads back in the same BGR layout.
    EXPECT_EQ(GetOrdProp(edit, QStringLiteral("Color")), 0xAFFFFF);
    SetPropValue(edit, QStringLiteral("Color"), QStringLiteral("clRed"));
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 0, 0));
}

TEST(NamedProperty, FontMembers)
{
    QLabel label;
    SetStrProp(&label, QStringLiteral("Font.Name"), QStringLiteral("SimSun"));
    SetOrdProp(&label, QStringLiteral("Font.Charset"), 136);
    SetOrdProp(&label, QStringLiteral("Font.Size"), 12);
    // Style bits 1 and 4 together, value 5, must turn on bold and underline and leave italic off.
    SetOrdProp(&label, QStringLiteral("Font.Style"), 1 | 4);
    EXPECT_EQ(label.font().families().value(0), QStringLiteral("SimSun"));
    // Besides the given family, the test expects a second family in the list once the charset is
    // set.
    EXPECT_TRUE(label.font().families().contains(QStringLiteral("Noto Sans CJK TC")));
    EXPECT_EQ(GetOrdProp(&label, QStringLiteral("Font.Charset")), 136);
    EXPECT_EQ(label.font().pointSize(), 12);
    EXPECT_TRUE(label.font().bold());
    EXPECT_TRUE(label.font().underline());
    EXPECT_FALSE(label.font().italic());
    // A negative Height counts pixels: 16 px × 72 / 96 = 12 points, and the same -16 reads back.
    SetOrdProp(&label, QStringLiteral("Font.Height"), -16); // 12 points at 96 dpi
    EXPECT_EQ(label.font().pointSize(), 12);
    EXPECT_EQ(GetOrdProp(&label, QStringLiteral("Font.Height")), -16);
}

TEST(NamedProperty, StringListsAndIndexedLines)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("甲"), QStringLiteral("乙")});
    combo.setCurrentIndex(1);
    // Writing index 3 of a two-item list pads index 2 with an empty string, giving four items.
    SetPropValue(&combo, QStringLiteral("Items_3"), QStringLiteral("丁"));
    QStringList items;
    ASSERT_TRUE(GetStringsProp(&combo, QStringLiteral("Items"), &items));
    EXPECT_EQ(items, QStringList({"甲", "乙", "", "丁"}));
    // Rewriting the items must keep the selection at index 1.
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(GetStrProp(&combo, QStringLiteral("Items_1")), QStringLiteral("乙"));

    QPlainTextEdit memo;
    // Lines split the text at CRLF, giving two lines "a" and "b".
    SetPropValue(&memo, QStringLiteral("Lines"), QStringLiteral("a\r\nb"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("a\nb"));
    SetStrProp(&memo, QStringLiteral("Lines_3"), QStringLiteral("d"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("a\nb\n\nd"));
    // Text is a plain string, not a list, so GetStringsProp answers false.
    EXPECT_FALSE(GetStringsProp(&memo, QStringLiteral("Text"), &items));
}

TEST(NamedProperty, CollectionsOfListViewsAndStatusBars)
{
    QTreeWidget view;
    view.setColumnCount(2);
    view.setHeaderLabels({QStringLiteral("代号"), QStringLiteral("名称")});
    new QTreeWidgetItem(&view, {QStringLiteral("A")});
    auto* parent = new QTreeWidgetItem(&view, {QStringLiteral("B")});
    new QTreeWidgetItem(parent, {QStringLiteral("B1")});
    // Columns_1.Caption descends into the second column and sets its header text.
    SetPropValue(&view, QStringLiteral("Columns_1.Caption"), QStringLiteral("說明"));
    EXPECT_EQ(view.headerItem()->text(1), QStringLiteral("說明"));
    // An index past the last column changes nothing and adds no column.
    SetPropValue(&view, QStringLiteral("Columns_9.Caption"), QStringLiteral("x"));
    EXPECT_EQ(view.columnCount(), 2);
    EXPECT_EQ(CollectionCount(&view, QStringLiteral("Columns")), 2);
    // Tree nodes count in absolute order: A, B, B1.
    EXPECT_EQ(CollectionCount(&view, QStringLiteral("Items")), 3);
    // Absolute index 2 is B's child B1, whose first-column text is set.
    SetStrProp(&view, QStringLiteral("Items_2.Text"), QStringLiteral("B-1"));
    EXPECT_EQ(parent->child(0)->text(0), QStringLiteral("B-1"));
    // An indexed segment that is not a collection ends the path without effect.
    EXPECT_FALSE(IsPublishedProp(&view, QStringLiteral("Font_1.Name")));

    QStatusBar bar;
    auto* first = new QLabel(QStringLiteral("一"), &bar);
    bar.addWidget(first);
    bar.addWidget(new QLabel(QStringLiteral("二"), &bar));
    // Panels counts the widgets added to the bar in order, so Panels_0 is the first label.
    EXPECT_EQ(CollectionCount(&bar, QStringLiteral("Panels")), 2);
    SetStrProp(&bar, QStringLiteral("Panels_0.Text"), QStringLiteral("壹"));
    EXPECT_EQ(first->text(), QStringLiteral("壹"));
}

TEST(NamedProperty, ComboStyleKeepsTheSelection)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("甲"), QStringLiteral("乙")});
    combo.setCurrentIndex(1);
    // A non-editable combo reads as csDropDownList, and csDropDown makes it editable.
    EXPECT_EQ(GetPropValue(&combo, QStringLiteral("Style")), QStringLiteral("csDropDownList"));
    SetPropValue(&combo, QStringLiteral("Style"), QStringLiteral("csDropDown"));
    EXPECT_TRUE(combo.isEditable());
    SetOrdProp(&combo, QStringLiteral("Style"), 3); // owner-drawn lists only
    EXPECT_FALSE(combo.isEditable());
    // Changing the style must keep the selection at index 1.
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(GetOrdProp(&combo, QStringLiteral("Style")), 3);
    SetOrdProp(&combo, QStringLiteral("Style"), 9); // not a style
    // An unknown style number leaves the stored 3.
    EXPECT_EQ(GetOrdProp(&combo, QStringLiteral("Style")), 3);
}

TEST(NamedProperty, PublishedPropertiesOfOurOwnClasses)
{
    TFieldLike field;
    EXPECT_EQ(PropType(&field, QStringLiteral("DisplayLabel")), TPropKind::String);
    EXPECT_EQ(PropType(&field, QStringLiteral("index")), TPropKind::Integer);
    // A bool property reports Enumeration, the same kind as Visible on widgets.
    EXPECT_EQ(PropType(&field, QStringLiteral("ReadOnly")), TPropKind::Enumeration);
    EXPECT_EQ(PropType(&field, QStringLiteral("Alignment")), TPropKind::Enumeration);
    SetPropValue(&field, QStringLiteral("DisplayLabel"), QStringLiteral("报表编号"));
    SetPropValue(&field, QStringLiteral("Index"), QStringLiteral("7"));
    SetPropValue(&field, QStringLiteral("ReadOnly"), QStringLiteral("True"));
    SetPropValue(&field, QStringLiteral("Alignment"), QStringLiteral("taCenter"));
    EXPECT_EQ(field.displayLabel, QStringLiteral("报表编号"));
    EXPECT_EQ(field.index, 7);
    EXPECT_TRUE(field.readOnly);
    EXPECT_EQ(field.alignment, TFieldLike::taCenter);
    SetPropValue(&field, QStringLiteral("Index"), QStringLiteral("seven")); // does not convert: unchanged
    // An unknown enumerator name likewise leaves taCenter.
    SetPropValue(&field, QStringLiteral("Alignment"), QStringLiteral("taNowhere"));
    EXPECT_EQ(field.index, 7);
    EXPECT_EQ(field.alignment, TFieldLike::taCenter);
    // A bool reads back as "True", an enum as its enumerator name.
    EXPECT_EQ(GetPropValue(&field, QStringLiteral("ReadOnly")), QStringLiteral("True"));
    EXPECT_EQ(GetPropValue(&field, QStringLiteral("Alignment")), QStringLiteral("taCenter"));
}

TEST(NamedProperty, OwnedComponentsAreTheNamedOnes)
{
    QWidget form;
    auto* tabs = new QTabWidget(&form);
    tabs->setObjectName(QStringLiteral("pgHead"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tbs1"));
    tabs->addTab(page, QStringLiteral("1"));
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("edTC001"));
    new QLabel(&form); // unnamed: not a component
    QStringList names;
    // Only named objects count, found at any depth: the page reparented by addTab and the edit
    // inside it follow the tab widget, and the unnamed label is left out.
    for (QObject* c : OwnedComponents(&form))
        names << c->objectName();
    EXPECT_EQ(names, QStringList({"pgHead", "tbs1", "edTC001"}));
}

#include "NamedPropertyTest.moc"
