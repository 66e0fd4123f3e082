/*
 * Runs F2WindowService end to end. Each test calls invoke with a method name and Variant
 * arguments, and the service opens a modal picker window. A ScopedScript answers that window by
 * running scripted key and mouse steps on it through Drive. The fixture registers the local server
 * classes over a temporary data folder once per suite, so lookups read real demo tables. The other
 * suites pass a factory that returns an empty Variant or a PhraseServer dispatch object. Each test
 * checks the returned Variant, any updated by-reference argument and the window names the script
 * recorded.
 */
#include "platform/workcenter/F2WindowService.h"
#include "platform/appserver/LocalServer.h"
#include "platform/appserver/LookupServer.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/workcenter/CalculatorWindow.h"
#include "platform/workcenter/CharacterPicker.h"
#include "platform/workcenter/DatePicker.h"
#include "platform/workcenter/LookupWindow.h"
#include "platform/workcenter/PhrasePicker.h"
#include "tests/support/TypeText.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestText.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using namespace qrv::workcenter;
using qrv::test::S;
using qrv::test::ScopedScript;
using qrv::test::TempDir;
using qrv::test::TypeText;

namespace {

// A window handler that shows the window, runs the steps on it and answers what the window decided.
template <class W> test::ScriptedDialogPresenter::WindowHandler Drive(std::function<void(W&)> steps)
{
    // ScopedScript calls this handler when a window is due. It checks the window type and shows
    // the window so key and mouse events reach its widgets. It then runs the steps and maps
    // QDialog's Accepted result to mrOk, anything else to mrCancel. A wrong type records a failure
    // and answers cancel without running the steps.
    return [steps](dialogs::ModalWindow& modal) {
        auto* window = dynamic_cast<W*>(&modal);
        if (!window) {
            ADD_FAILURE() << "unexpected window type: " << modal.WindowName().toStdString();
            return int(dialogs::mrCancel);
        }
        window->show();
        steps(*window);
        const int result = window->result() == QDialog::Accepted ? dialogs::mrOk : dialogs::mrCancel;
        window->hide();
        return result;
    };
}

// The codes (element 0) of the rows of an F2GetData answer.
QStringList Codes(const Variant& answer)
{
    // A non-array answer, such as the empty Variant after Escape, gives an empty list. That list
    // joins to an empty string, so cancelled cases compare equal to "".
    QStringList codes;
    if (!VarIsArray(answer))
        return codes;
    // VarArrayHighBound is inclusive, hence the <= bound.
    for (int i = 0; i <= VarArrayHighBound(answer, 1); ++i)
        codes.append(VarToStr(VarArrayGet(VarArrayGet(answer, i), 0)));
    return codes;
}

// Catches the base Exception, so argument errors and lookup failures raised through it can be
// compared as text.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// One real lookup server over a demo company in a temporary folder, for the whole suite.
class F2WindowServiceTest : public ::testing::Test {
protected:
    // The members are heap-allocated statics, so one folder, registration and server serve every
    // test in the suite. The two ScopedOleClass guards exist before RegisterLocalServerClasses
    // runs. TearDownTestSuite deletes everything in the reverse order of creation.
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        restoreLookup_ = new ScopedOleClass(appserver::LookupServer::ProgId(), nullptr);
        restoreModule_ = new ScopedOleClass(appserver::RemoteDataModule::ProgId(), nullptr);
        appserver::StorageSettings settings;
        settings.dataFolder = dir_->Path();
        appserver::RegisterLocalServerClasses(settings);
        // Created only after RegisterLocalServerClasses, so the registrations made there are in
        // place.
        server_ = new Variant(CreateOleObject(QStringLiteral("F2WindowS.Class1")));
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete restoreModule_;
        delete restoreLookup_;
        delete dir_;
    }

    // The factory reads server_ each time the service asks for it, not when the fixture is built,
    // so it always sees the instance made in SetUpTestSuite.
    F2WindowService service_{[] { return *server_; }, QStringLiteral("DS"), QStringLiteral("DEMO"),
                             QStringLiteral("DEMO")};

    // F2GetData over the demo currencies as a form sends it.
    Variant Lookup(const Variant& typed = Variant(), bool several = false, const QString& table = "CMSMF",
                   const QString& editText = QString())
    {
        // F2GetData requires exactly 19 elements. Index 0 is the table code, 1 the lookup class, 2
        // the typed values, 4 the edit box text and 9 whether several rows may be ticked. Slots
        // not set here stay as invalid QVariants.
        QVariantList lookup(19);
        lookup[0] = table;
        lookup[1] = QStringLiteral("01");
        lookup[2] = typed;
        lookup[3] = false;
        lookup[4] = editText;
        lookup[5] = QStringLiteral("DEMO");
        lookup[6] = QStringLiteral("DEMO");
        lookup[7] = 0;
        lookup[8] = 1;
        lookup[9] = several;
        lookup[10] = 3;
        lookup[14] = QStringLiteral("N");
        lookup[18] = QStringLiteral("DS");
        QVariantList args{VarArrayOf(lookup)};
        return service_.invoke(QStringLiteral("F2GetData"), args);
    }

    static TempDir* dir_;
    static ScopedOleClass* restoreLookup_;
    static ScopedOleClass* restoreModule_;
    static Variant* server_;
};

TempDir* F2WindowServiceTest::dir_ = nullptr;
ScopedOleClass* F2WindowServiceTest::restoreLookup_ = nullptr;
ScopedOleClass* F2WindowServiceTest::restoreModule_ = nullptr;
Variant* F2WindowServiceTest::server_ = nullptr;

TEST_F(F2WindowServiceTest, LookupShowsTheCurrenciesUnderTheirCaptions)
{
    ScopedScript script;
    script.AnswerWindow(Drive<LookupWindow>([](LookupWindow& w) {
        EXPECT_EQ(w.windowTitle(), S("币种信息查询"));
        QStringList headers;
        for (int c = 0; c < w.Grid()->model()->columnCount(); ++c)
            headers.append(w.Grid()->model()->headerData(c, Qt::Horizontal).toString());
        EXPECT_EQ(headers, QStringList({S("币种"), S("币种名称"), S("单价小数位数"), S("金额小数位数"),
                                        S("单位成本小数位数"), S("成本金额小数位数")}));
        // Eight demo currencies are listed.
        EXPECT_EQ(w.VisibleRowCount(), 8);
        EXPECT_EQ(w.Grid()->model()->index(0, 0).data().toString(), S("EUR")); // ordered by code
        // The name column must be at least as wide as its caption, so the header text is not cut
        // off.
        EXPECT_GE(w.Grid()->columnWidth(1), w.Grid()->fontMetrics().horizontalAdvance(S("币种名称")));
        if (!qEnvironmentVariableIsEmpty("QRV_SCREENSHOTS")) {
            EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/lookup_cmsmf.png")));
        }
        QTest::keyClick(w.FilterEdit(), Qt::Key_Escape);
    }));
    // Escape cancels the window, so F2GetData answers an empty Variant after showing exactly one
    // window named F2GetData.
    EXPECT_FALSE(Lookup().isValid());
    EXPECT_EQ(script.WindowNames(), QStringList{S("F2GetData")});
}

TEST_F(F2WindowServiceTest, TypingNarrowsTheRowsAndEnterPicksTheCurrentOne)
{
    // Matching ignores case and searches names as well as codes. For example, 元 matches four
    // names, and two Downs land on KRW. With no filter, two Downs from EUR land on HKD. A filter
    // such as dollar matches nothing, because the names are not in English.
    const struct {
        const char* filter;
        int visible;
        int downs;
        const char* picked; // empty: Enter leaves nothing to pick
    } cases[] = {
        {"us", 1, 0, "USD"}, {"US", 1, 0, "USD"}, {"元", 4, 2, "KRW"}, {"dollar", 0, 0, ""},
        {"港", 1, 0, "HKD"}, {"Y", 1, 0, "JPY"},  {"zzz", 0, 0, ""},   {"", 8, 2, "HKD"},
    };
    for (const auto& c : cases) {
        ScopedScript script;
        script.AnswerWindow(Drive<LookupWindow>([&](LookupWindow& w) {
            TypeText(w.FilterEdit(), S(c.filter));
            EXPECT_EQ(w.VisibleRowCount(), c.visible) << c.filter;
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(w.FilterEdit(), Qt::Key_Down);
            QTest::keyClick(w.FilterEdit(), Qt::Key_Return);
            // When Enter finds no row to pick the window stays open, so Escape closes it and the
            // answer is empty.
            if (w.isVisible())
                QTest::keyClick(w.FilterEdit(), Qt::Key_Escape);
        }));
        const Variant answer = Lookup();
        EXPECT_EQ(Codes(answer).join(','), S(c.picked)) << c.filter;
        if (*c.picked) {
            // A row holds every column of the select, as stored.
            const Variant row = VarArrayGet(answer, 0);
            // A high bound of 5 means six columns, as many as the grid's headers.
            EXPECT_EQ(VarArrayHighBound(row, 1), 5) << c.filter;
        }
    }
}

TEST_F(F2WindowServiceTest, DoubleClickPicksTheRowUnderTheMouse)
{
    ScopedScript script;
    script.AnswerWindow(Drive<LookupWindow>([](LookupWindow& w) {
        QTableView* grid = w.Grid();
        // Row 2 in code order is HKD. Checking element 1 of the answer confirms the name comes
        // back with the code.
        const QRect cell = grid->visualRect(grid->model()->index(2, 1));
        // A user's double click is a click followed by the double-click event.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }));
    const Variant answer = Lookup();
    ASSERT_EQ(Codes(answer), QStringList{S("HKD")});
    EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(answer, 0), 1)), S("港币"));
}

TEST_F(F2WindowServiceTest, EscapeAndCancelAnswerEmpty)
{
    // Escape in the filter, Escape in the grid and the Cancel button must each give an empty
    // answer after a single window.
    const std::function<void(LookupWindow&)> ways[] = {
        [](LookupWindow& w) { QTest::keyClick(w.FilterEdit(), Qt::Key_Escape); },
        [](LookupWindow& w) { QTest::keyClick(w.Grid(), Qt::Key_Escape); },
        [](LookupWindow& w) {
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
        },
    };
    for (const auto& way : ways) {
        ScopedScript script;
        script.AnswerWindow(Drive<LookupWindow>(way));
        const Variant answer = Lookup();
        EXPECT_FALSE(answer.isValid());
        EXPECT_EQ(script.WindowNames().size(), 1);
    }
}

TEST_F(F2WindowServiceTest, TheTypedValueStartsTheFilter)
{
    // Only the first element of a typed array is used, trimmed. A plain string is used as it is.
    // An empty array leaves the filter empty and all eight rows visible.
    const struct {
        Variant typed;
        const char* filter;
        int visible;
    } cases[] = {
        {VarArrayOf({S("jp")}), "jp", 1},
        {S("rmb"), "rmb", 1},
        {VarArrayOf({S(" 币 "), S("ignored")}), "币", 3},
        {VarArrayOf({}), "", 8},
    };
    for (const auto& c : cases) {
        ScopedScript script;
        script.AnswerWindow(Drive<LookupWindow>([&](LookupWindow& w) {
            EXPECT_EQ(w.FilterEdit()->text(), S(c.filter));
            EXPECT_EQ(w.VisibleRowCount(), c.visible) << c.filter;
            QTest::keyClick(w.FilterEdit(), Qt::Key_Escape);
        }));
        Lookup(c.typed);
    }
}

// F2 in a field sends the edit box's text as element 4 and no typed values.
TEST_F(F2WindowServiceTest, WithoutATypedValueTheEditBoxTextStartsTheFilter)
{
    // The edit text, trimmed, starts the filter only when the typed values give none: a missing
    // value, an empty array or an empty first element. A non-empty typed value wins, as rmb does
    // over usd.
    const struct {
        Variant typed;
        const char* editText;
        const char* filter;
        int visible;
    } cases[] = {
        {Variant(), "usd", "usd", 1},
        {Variant(), " 港 ", "港", 1},
        {VarArrayOf({}), "jp", "jp", 1},
        {VarArrayOf({S(""), S("ignored")}), "eu", "eu", 1},
        {VarArrayOf({S("rmb")}), "usd", "rmb", 1},
        {Variant(), "", "", 8},
    };
    for (const auto& c : cases) {
        ScopedScript script;
        script.AnswerWindow(Drive<LookupWindow>([&](LookupWindow& w) {
            EXPECT_EQ(w.FilterEdit()->text(), S(c.filter)) << c.editText;
            EXPECT_EQ(w.VisibleRowCount(), c.visible) << c.editText;
            QTest::keyClick(w.FilterEdit(), Qt::Key_Escape);
        }));
        Lookup(c.typed, false, QStringLiteral("CMSMF"), S(c.editText));
        EXPECT_EQ(script.WindowNames().size(), 1) << c.editText;
    }
}

// The statement structures: the nature shows what its code means, the last column fills the window,
// and a picked row still answers the codes.
TEST_F(F2WindowServiceTest, CodesShowTheirMeaningAndTheLastColumnFillsTheWindow)
{
    ScopedScript script;
    script.AnswerWindow(Drive<LookupWindow>([](LookupWindow& w) {
        const QAbstractItemModel* model = w.Grid()->model();
        // FCSTA has three columns and four rows. The third column shows each nature code joined to
        // its meaning, while the picked row's element 2 holds only the raw code 2.
        ASSERT_EQ(model->columnCount(), 3);
        QStringList natures;
        for (int r = 0; r < model->rowCount(); ++r)
            natures.append(model->index(r, 2).data().toString());
        EXPECT_EQ(natures, QStringList({S("1:资产负债表"), S("2:损益表"), S("9:其他"), S("9:其他")}));
        TypeText(w.FilterEdit(), S("损益"));
        EXPECT_EQ(w.VisibleRowCount(), 1);
        QHeaderView* header = w.Grid()->horizontalHeader();
        EXPECT_EQ(header->sectionViewportPosition(2) + header->sectionSize(2), w.Grid()->viewport()->width());
        if (!qEnvironmentVariableIsEmpty("QRV_SCREENSHOTS")) {
            w.FilterEdit()->clear();
            EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/lookup_fcsta.png")));
            TypeText(w.FilterEdit(), S("损益"));
        }
        QTest::keyClick(w.FilterEdit(), Qt::Key_Return);
    }));
    const Variant answer = Lookup(Variant(), false, QStringLiteral("FCSTA"));
    ASSERT_EQ(Codes(answer), QStringList{S("02")});
    EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(answer, 0), 2)), S("2"));
}

TEST_F(F2WindowServiceTest, SeveralRowsAreTickedAndReturnedInListOrder)
{
    ScopedScript script;
    script.AnswerWindow(Drive<LookupWindow>([](LookupWindow& w) {
        TypeText(w.FilterEdit(), QStringLiteral("usd"));
        // USD is ticked while the filter is applied and stays ticked after the filter is cleared.
        QTest::keyClick(w.Grid(), Qt::Key_Space); // ticks USD
        w.FilterEdit()->clear();
        QTest::keyClick(w.Grid(), Qt::Key_Space); // ticks EUR, the first row again
        QTest::keyClick(w.Grid(), Qt::Key_Down);
        QTest::keyClick(w.Grid(), Qt::Key_Down);
        QTest::keyClick(w.Grid(), Qt::Key_Space); // ticks HKD
        QTest::keyClick(w.Grid(), Qt::Key_Up);
        QTest::keyClick(w.Grid(), Qt::Key_Space);
        QTest::keyClick(w.Grid(), Qt::Key_Space); // GBP ticked and unticked
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblCount"))->text(), S("共 8 笔，已勾选 3 笔（空格键勾选）"));
        if (!qEnvironmentVariableIsEmpty("QRV_SCREENSHOTS")) {
            EXPECT_TRUE(w.grab().save(QStringLiteral("/tmp/lookup_cmsmf_multi.png")));
        }
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    }));
    // The ticked rows come back in list order, EUR, HKD, USD, not in the order they were ticked.
    EXPECT_EQ(Codes(Lookup(Variant(), true)), QStringList({S("EUR"), S("HKD"), S("USD")}));

    // With nothing ticked, OK takes the current row.
    script.AnswerWindow(Drive<LookupWindow>([](LookupWindow& w) {
        // One Down from the first row makes GBP the current row.
        QTest::keyClick(w.FilterEdit(), Qt::Key_Down);
        QTest::keyClick(w.FilterEdit(), Qt::Key_Return);
    }));
    EXPECT_EQ(Codes(Lookup(Variant(), true)), QStringList{S("GBP")});
}

TEST_F(F2WindowServiceTest, MalformedLookupCallsRaiseWithoutAWindow)
{
    ScopedScript script;
    // Every call here must fail before a window opens, which the empty WindowNames check confirms
    // afterwards.
    auto call = [this](QVariantList args) {
        return ErrorOf([&] { service_.invoke(QStringLiteral("F2GetData"), args); });
    };
    // lookup sets only the table and the class. noTable blanks the table, and badValues puts a
    // VarArrayCreate(1, 1) value in element 2, which the service refuses as not a one-dimensional
    // array.
    QVariantList lookup(19);
    lookup[0] = QStringLiteral("CMSMF");
    lookup[1] = QStringLiteral("01");
    QVariantList noTable = lookup;
    noTable[0] = QString();
    QVariantList badValues = lookup;
    badValues[2] = VarArrayCreate(1, 1);
    const struct {
        QVariantList args;
        const char* error;
    } cases[] = {
        {{}, "Invalid number of parameters"},
        {{S("CMSMF")}, "F2GetData：查询参数应为一维数组"},
        {{VarArrayOf(lookup.mid(0, 18))}, "F2GetData：查询参数应有19个元素，收到18个"},
        {{VarArrayOf(noTable)}, "F2GetData：查询参数缺少表代号或查询类别"},
        {{VarArrayOf(badValues)}, "F2GetData：输入值（元素2）应为一维数组"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.args), S(c.error)) << c.error;
    // A well-formed call that names a table with no lookup definition is refused with both codes
    // quoted.
    lookup[0] = QStringLiteral("NOSUCH");
    EXPECT_EQ(call({VarArrayOf(lookup)}), S("No lookup \"NOSUCH\"/\"01\" is defined"));
    EXPECT_TRUE(script.WindowNames().isEmpty());

    // With a factory that returns an empty Variant, F2GetData is refused even though all 19
    // elements are set.
    F2WindowService offline([] { return Variant(); }, QStringLiteral("DS"), QStringLiteral("DEMO"),
                            QStringLiteral("DEMO"));
    QVariantList args{VarArrayOf(QVariantList(19, S("X")))};
    EXPECT_EQ(ErrorOf([&] { offline.invoke(QStringLiteral("F2GetData"), args); }), S("F2GetData：查询服务不可用"));
}

TEST_F(F2WindowServiceTest, PhrasesComeFromTheUsersCompanyList)
{
    ScopedScript script;
    script.AnswerWindow(Drive<PhrasePicker>([](PhrasePicker& p) {
        // Down then Enter picks the second of the two filtered phrases. The call returns 3 and
        // writes the phrase into args[3], so args must be a modifiable list.
        EXPECT_EQ(p.VisibleCount(), 4); // the shared phrases; another user's are not offered
        TypeText(p.FilterEdit(), S("核对"));
        EXPECT_EQ(p.VisibleCount(), 2);
        QTest::keyClick(p.FilterEdit(), Qt::Key_Down);
        QTest::keyClick(p.FilterEdit(), Qt::Key_Return);
    }));
    QVariantList args{S("DS"), S("DEMO"), 0, QString()};
    EXPECT_EQ(service_.invoke(QStringLiteral("GetPhrase2"), args), Variant(3));
    EXPECT_EQ(args[3], Variant(S("内部往来已核对，差额待查")));
}

// Stands in for the lookup server's phrase list, recording who asked.
class PhraseServer : public DispatchObject {
public:
    // GetPhrases copies the arguments it receives into asked and always returns the same three
    // phrases. The test then checks the company and user the service passed, in that order.
    PhraseServer()
    {
        DefineMethod(QStringLiteral("GetPhrases"), [this](QVariantList& a) {
            asked = a;
            return VarArrayOf({S("货款"), S("运费"), S("预付运费")});
        });
    }
    QVariantList asked;
};

TEST(F2WindowServicePhraseTest, PicksAPhraseIntoTheTextOrAnswersNegative)
{
    auto phrases = std::make_shared<PhraseServer>();
    F2WindowService service([phrases] { return VarFromDispatch(phrases); }, QStringLiteral("DS"),
                            QStringLiteral("DEMO"), QStringLiteral("DEMO"));
    ScopedScript script;
    script.AnswerWindow(Drive<PhrasePicker>([](PhrasePicker& p) {
        // Filtering on 运 leaves two phrases. Down then Enter picks the second, which replaces the
        // old text in args[3].
        TypeText(p.FilterEdit(), S("运"));
        EXPECT_EQ(p.VisibleCount(), 2);
        QTest::keyClick(p.FilterEdit(), Qt::Key_Down);
        QTest::keyClick(p.FilterEdit(), Qt::Key_Return);
    }));
    QVariantList args{QString(), S("DEMO"), 0, S("旧文字")};
    EXPECT_EQ(service.invoke(QStringLiteral("GetPhrase2"), args), Variant(2));
    EXPECT_EQ(args[3], Variant(S("预付运费")));
    EXPECT_EQ(phrases->asked, QVariantList({S("DEMO"), S("DS")})); // the session's user when none is given

    script.AnswerWindow(Drive<PhrasePicker>([](PhrasePicker& p) { QTest::keyClick(p.List(), Qt::Key_Escape); }));
    // Cancelling returns a negative value and leaves args[3] untouched. The explicit user U2 is
    // passed through to GetPhrases.
    QVariantList cancelled{S("U2"), S("DEMO"), 0, S("旧文字")};
    EXPECT_LT(service.invoke(QStringLiteral("GetPhrase2"), cancelled).toInt(), 0);
    EXPECT_EQ(cancelled[3], Variant(S("旧文字")));
    EXPECT_EQ(phrases->asked, QVariantList({S("DEMO"), S("U2")}));
    EXPECT_EQ(script.WindowNames(), QStringList({S("GetPhrase2"), S("GetPhrase2")}));
}

TEST(F2WindowServiceCalculatorTest, ShowsTheValueAsTheUserTypesAndTakesOnlyAValidOne)
{
    F2WindowService service([] { return Variant(); }, QStringLiteral("DS"), QStringLiteral("DEMO"),
                            QStringLiteral("DEMO"));
    ScopedScript script;
    // The window opens on the given expression and shows its value as the user types. Enter on
    // 10/0 keeps the window open. Backspace then removes the 0, and typing 3 gives 10/3, which is
    // returned as text with ten decimals.
    script.AnswerWindow(Drive<CalculatorWindow>([](CalculatorWindow& c) {
        EXPECT_EQ(c.ExpressionEdit()->text(), S("1,200×3"));
        EXPECT_EQ(c.ResultLabel()->text(), S("3600"));
        c.ExpressionEdit()->clear();
        TypeText(c.ExpressionEdit(), S("10/0"));
        EXPECT_EQ(c.ResultLabel()->text(), S("除数不能为零"));
        QTest::keyClick(c.ExpressionEdit(), Qt::Key_Return);
        EXPECT_TRUE(c.isVisible()); // an invalid expression cannot be taken
        QTest::keyClick(c.ExpressionEdit(), Qt::Key_Backspace);
        TypeText(c.ExpressionEdit(), S("3"));
        EXPECT_EQ(c.ResultLabel()->text(), S("3.3333333333"));
        QTest::keyClick(c.ExpressionEdit(), Qt::Key_Return);
    }));
    QVariantList args{S("1,200×3"), 0};
    EXPECT_EQ(service.invoke(QStringLiteral("GetCalcValue"), args), Variant(S("3.3333333333")));

    script.AnswerWindow(Drive<CalculatorWindow>([](CalculatorWindow& c) {
        EXPECT_EQ(c.ResultLabel()->text(), S("算式有误：第4个字符“*”不能出现在这里"));
        QTest::keyClick(c.ExpressionEdit(), Qt::Key_Escape);
    }));
    // The error is reported at the fourth character, so the leading 1++ is read as a number with a
    // unary plus. Escape then answers an empty Variant.
    QVariantList bad{S("1++*"), 0};
    EXPECT_FALSE(service.invoke(QStringLiteral("GetCalcValue"), bad).isValid());
}

TEST(F2WindowServiceDateTest, PicksADayFromTheGivenOneOrToday)
{
    F2WindowService service([] { return Variant(); }, QStringLiteral("DS"), QStringLiteral("DEMO"),
                            QStringLiteral("DEMO"));
    // The answer is the picked day as yyyyMMdd text. So 2024-02-28 plus two days crosses the leap
    // day to 20240301, and 2024-12-31 plus one crosses into the next year. Empty text, or text
    // that is not a date, starts at today. A negative count means Escape and an empty answer.
    const struct {
        const char* text;
        QDate start;
        int rights; // days moved with the arrow key before Enter
        Variant answer;
    } cases[] = {
        {"20240228", QDate(2024, 2, 28), 2, S("20240301")},
        {"20241231", QDate(2024, 12, 31), 1, S("20250101")},
        {"", QDate::currentDate(), 0, QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
        {"不是日期", QDate::currentDate(), 0, QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
        {"20240315", QDate(2024, 3, 15), -1, Variant()}, // cancelled
    };
    for (const auto& c : cases) {
        ScopedScript script;
        script.AnswerWindow(Drive<DatePicker>([&](DatePicker& d) {
            EXPECT_EQ(d.Calendar()->selectedDate(), c.start) << c.text;
            // The calendar's day grid is a child QTableView, and arrow keys sent to it move the
            // selected day.
            auto* days = d.Calendar()->findChild<QTableView*>();
            ASSERT_NE(days, nullptr);
            if (c.rights < 0) {
                QTest::keyClick(days, Qt::Key_Escape);
                return;
            }
            for (int i = 0; i < c.rights; ++i)
                QTest::keyClick(days, Qt::Key_Right);
            QTest::keyClick(days, Qt::Key_Return);
        }));
        // ShowInputDay takes one array of [flag, date, database]. A scalar or a shorter array is
        // refused before any window opens.
        QVariantList args{VarArrayOf({false, S(c.text), S("DEMO")})};
        EXPECT_EQ(service.invoke(QStringLiteral("ShowInputDay"), args), c.answer) << c.text;
    }

    ScopedScript none;
    QVariantList scalar{S("20240101")};
    EXPECT_EQ(ErrorOf([&] { service.invoke(QStringLiteral("ShowInputDay"), scalar); }),
              S("ShowInputDay：日期参数应为一维数组"));
    QVariantList shortArray{VarArrayOf({false})};
    EXPECT_EQ(ErrorOf([&] { service.invoke(QStringLiteral("ShowInputDay"), shortArray); }),
              S("ShowInputDay：日期参数应为 [标志, 日期, 数据库]"));
    EXPECT_TRUE(none.WindowNames().isEmpty());
}

TEST(F2WindowServiceCharacterTest, PicksOneSpecialCharacter)
{
    F2WindowService service([] { return Variant(); }, QStringLiteral("DS"), QStringLiteral("DEMO"),
                            QStringLiteral("DEMO"));
    // One Right then Enter gives ×. Clicking item 17 shows U+FFE5 in the code label, and a double
    // click picks ￥. Escape answers empty.
    const std::function<void(CharacterPicker&)> ways[] = {
        [](CharacterPicker& p) {
            if (!qEnvironmentVariableIsEmpty("QRV_SCREENSHOTS")) {
                EXPECT_TRUE(p.grab().save(QStringLiteral("/tmp/characters.png")));
            }
            QTest::keyClick(p.List(), Qt::Key_Right);
            QTest::keyClick(p.List(), Qt::Key_Return);
        },
        [](CharacterPicker& p) {
            const QRect cell = p.List()->visualItemRect(p.List()->item(17));
            QTest::mouseClick(p.List()->viewport(), Qt::LeftButton, {}, cell.center());
            EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("lblCode"))->text(), S("U+FFE5"));
            QTest::mouseDClick(p.List()->viewport(), Qt::LeftButton, {}, cell.center());
        },
        [](CharacterPicker& p) { QTest::keyClick(p.List(), Qt::Key_Escape); },
    };
    const Variant answers[] = {S("×"), S("￥"), Variant()};
    for (int i = 0; i < 3; ++i) {
        ScopedScript script;
        script.AnswerWindow(Drive<CharacterPicker>(ways[i]));
        QVariantList args{S("DS"), S("DEMO"), 0, false, 0};
        EXPECT_EQ(service.invoke(QStringLiteral("ShowCharaters"), args), answers[i]) << i;
    }
    // One argument instead of five is refused with the generic parameter count error.
    QVariantList tooFew{S("DS")};
    EXPECT_EQ(ErrorOf([&] { service.invoke(QStringLiteral("ShowCharaters"), tooFew); }),
              S("Invalid number of parameters"));
}

} // namespace
