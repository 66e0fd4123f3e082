/*
 * Tests the registry through which code adds published names for one class: a handler registered
 * for a meta-object answers a name with a string, object or collection property, or with nullopt
 * to leave the name to the base classes. The handler for TGridLike publishes GridColors as an
 * object, Columns as a collection of caption nodes and its own Hint, and the tests walk dotted and
 * indexed paths through them. Further tests check which texts convert for which kind of property,
 * and that a handler answers only while its registration object exists.
 */
#include "platform/widgets/NamedProperty.h"
#include "platform/widgets/PropertyRegistry.h"
#include "tests/support/QtPrinters.h"

#include <QColor>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

// The colours a grid publishes as one object property.
class TGridColorsLike : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor OddRecColor MEMBER odd)
    Q_PROPERTY(QColor EvenRecColor MEMBER even)
public:
    using QObject::QObject;
    QColor odd = Qt::white;
    QColor even = Qt::white;
};

// A grid of our own: columns and colours through a registered handler, the title row through a
// Q_PROPERTY that holds an object.
class TGridLike : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QObject* TitleColors READ titleColors)
public:
    // Both colour objects are children of the grid, so Qt deletes them with it.
    TGridLike() : colors(new TGridColorsLike(this)), title(new TGridColorsLike(this)) {}
    QObject* titleColors() const { return title; }
    TGridColorsLike* colors;
    TGridColorsLike* title;
    QStringList captions{QStringLiteral("报表编号"), QStringLiteral("金额")};
};

// The name arrives lower-cased, since the tests ask for "Columns", "GridColors" and "Hint" and
// match the literals here; the static_cast depends on the handler being called only for TGridLike
// objects.
std::optional<TPublishedProp> gridProp(QObject* o, const QString& n)
{
    auto* grid = static_cast<TGridLike*>(o);
    if (n == QLatin1String("gridcolors"))
        return ObjectProp([grid] { return grid->colors; });
    // The collection answers its count, then one node per index; a node knows only Caption, in any
    // case, and its getter and setter work on captions[i].
    if (n == QLatin1String("columns"))
        return CollectionProp([grid] { return int(grid->captions.size()); },
                              [grid](int i) -> std::optional<TPropNode> {
                                  return [grid, i](const QString& name) -> std::optional<TPublishedProp> {
                                      if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) != 0)
                                          return std::nullopt;
                                      return StringProp([grid, i] { return grid->captions.at(i); },
                                                        [grid, i](const QString& v) { grid->captions[i] = v; });
                                  };
                              });
    // The grid's own meaning of a name its base classes also answer.
    if (n == QLatin1String("hint"))
        return StringProp([] { return QStringLiteral("grid hint"); }, nullptr);
    // nullopt passes the name on to the base classes, which is how Width still reaches the
    // widget's geometry.
    return std::nullopt;
}

// Registered at static initialisation for TGridLike alone; the handler stays in force while this
// object lives.
const TPropRegistration gridRegistration(TGridLike::staticMetaObject, gridProp);

} // namespace

TEST(PropertyRegistry, ARegisteredClassAddsItsOwnNamesAndOverridesItsBases)
{
    TGridLike grid;
    EXPECT_EQ(CollectionCount(&grid, QStringLiteral("Columns")), 2);
    EXPECT_EQ(GetStrProp(&grid, QStringLiteral("Columns_1.Caption")), QStringLiteral("金额"));
    SetPropValue(&grid, QStringLiteral("Columns_0.Caption"), QStringLiteral("报表名称"));
    EXPECT_EQ(grid.captions.at(0), QStringLiteral("报表名称"));
    // Two captions give indexes 0 and 1 only.
    EXPECT_FALSE(IsPublishedProp(&grid, QStringLiteral("Columns_2.Caption")));
    // Most derived class first; what the grid does not answer still comes from its bases.
    EXPECT_EQ(GetStrProp(&grid, QStringLiteral("Hint")), QStringLiteral("grid hint"));
    SetOrdProp(&grid, QStringLiteral("Width"), 300);
    EXPECT_EQ(grid.width(), 300);
    // Registered for the grid only: a plain table view has no such names.
    QTableView plain;
    EXPECT_FALSE(IsPublishedProp(&plain, QStringLiteral("GridColors")));
    EXPECT_FALSE(IsPublishedProp(&plain, QStringLiteral("Columns")));
}

TEST(PropertyRegistry, APropertyHoldingAnObjectIsDescendedInto)
{
    TGridLike grid;
    EXPECT_EQ(PropType(&grid, QStringLiteral("GridColors")), TPropKind::Class);
    // $00AFFFFF is BGR: blue AF, green FF, red FF, which is QColor(255, 255, 175).
    EXPECT_TRUE(SetPropValue(&grid, QStringLiteral("GridColors.OddRecColor"), QStringLiteral("$00AFFFFF")));
    EXPECT_EQ(grid.colors->odd, QColor(255, 255, 175));
    EXPECT_EQ(GetOrdProp(&grid, QStringLiteral("GridColors.OddRecColor")), 0xAFFFFF);
    // Through a Q_PROPERTY whose value is an object.
    EXPECT_TRUE(SetPropValue(&grid, QStringLiteral("TitleColors.EvenRecColor"), QStringLiteral("clRed")));
    EXPECT_EQ(grid.title->even, QColor(255, 0, 0));
    EXPECT_FALSE(IsPublishedProp(&grid, QStringLiteral("GridColors.NoSuchColor")));
}

TEST(PropertyRegistry, ColourNamesAreReadOnlyForColourProperties)
{
    struct Case {
        const char* property;
        const char* text;
        bool converts;
        qint64 value; // what the property holds afterwards
    };
    // Each case starts from Color 0xFFFFFF, Font.Size 9 and width 100, and a failed conversion
    // leaves that value; colour names convert only for colour properties, clRed reading back as
    // BGR 0x0000FF and clBlue as 0xFF0000, while "$78" is hex for 120.
    const Case cases[] = {
        {"Width", "120", true, 120},       {"Width", "$78", true, 120},
        {"Width", "clRed", false, 100},    {"Width", "clBtnFace", false, 100},
        {"Color", "clRed", true, 0x0000FF}, {"Color", "$00AFFFFF", true, 0xAFFFFF},
        {"Color", "255", true, 255},       {"Color", "reddish", false, 0xFFFFFF},
        {"Font.Color", "clBlue", true, 0xFF0000}, {"Font.Size", "clBlue", false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.text);
        QLineEdit edit;
        edit.resize(100, 20);
        SetOrdProp(&edit, QStringLiteral("Color"), 0xFFFFFF);
        SetOrdProp(&edit, QStringLiteral("Font.Size"), 9);
        EXPECT_EQ(SetPropValue(&edit, QString::fromLatin1(c.property), QString::fromLatin1(c.text)), c.converts);
        EXPECT_EQ(GetOrdProp(&edit, QString::fromLatin1(c.property)), c.value);
    }
}

TEST(PropertyRegistry, SettingWhatIsNotThereAnswersFalse)
{
    QLineEdit edit;
    EXPECT_FALSE(SetPropValue(&edit, QStringLiteral("NoSuchProperty"), QStringLiteral("1")));
    EXPECT_FALSE(SetPropValue(nullptr, QStringLiteral("Caption"), QStringLiteral("1")));
    // "maybe" is no boolean text, so the write fails; "False" converts.
    EXPECT_FALSE(SetPropValue(&edit, QStringLiteral("Enabled"), QStringLiteral("maybe")));
    EXPECT_TRUE(SetPropValue(&edit, QStringLiteral("Enabled"), QStringLiteral("False")));
    EXPECT_FALSE(edit.isEnabled());
}

TEST(PropertyRegistry, AHandlerGoesWithTheCodeThatRegisteredIt)
{
    QLineEdit edit;
    {
        // As a module library's registrations go when it is unloaded.
        const TPropRegistration scoped(QLineEdit::staticMetaObject,
                                       [](QObject*, const QString& n) -> std::optional<TPublishedProp> {
                                           if (n != QLatin1String("modulename"))
                                               return std::nullopt;
                                           return StringProp([] { return QStringLiteral("KTRV31"); }, nullptr);
                                       });
        EXPECT_EQ(GetStrProp(&edit, QStringLiteral("ModuleName")), QStringLiteral("KTRV31"));
    }
    // Once scoped is destroyed, the name it added no longer resolves.
    EXPECT_FALSE(IsPublishedProp(&edit, QStringLiteral("ModuleName")));
    EXPECT_TRUE(IsPublishedProp(&edit, QStringLiteral("Text"))) << "the built-in names stay";
}

#include "PropertyRegistryTest.moc"
