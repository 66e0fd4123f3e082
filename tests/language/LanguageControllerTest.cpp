/*
 * Checks how language packages overlay the published properties of a form or data module, whether
 * a package comes from an .Lng file or from text given directly. ApplyLanguage and
 * ApplyLanguageBelow work out a class chain and open, for each class in turn, the package named
 * after it. TLanguageController parses a package on SetActive(true), and Apply walks the target's
 * components, reading each element's attributes as property paths. The test windows carry designed
 * Simplified Chinese texts. ChtInstallation makes a temporary client whose UI code page 950 sends
 * package lookups to MultiLanguage/CHT. stateOf records everything a package may change, so each
 * test compares against designed() with only the expected fields altered.
 */
#include "language/LanguageController.h"
#include "forms/Form.h"
#include "language/CodeConverter.h"
#include "language/LanguageResources.h"
#include "platform/widgets/NamedProperty.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using qrv::ApplyLanguage;
using qrv::ApplyLanguageBelow;
using qrv::LanguageControllerError;
using qrv::TLanguageController;
using qrv::test::ScopedRegistry;
using qrv::test::TempDir;

namespace qrv::test {

// Two levels of a window chain, designed in Simplified Chinese as the suite's windows are.
class TfrmLangBase : public TForm {
    Q_OBJECT
public:
    explicit TfrmLangBase(QWidget* owner = nullptr) : TForm(owner)
    {
        // The object name frmLangDemo differs from the class name. The load log in the
        // notification test shows that the TfrmLangDemo document element still goes to this form.
        setObjectName(QStringLiteral("frmLangDemo"));
        setWindowTitle(QStringLiteral("基础窗口"));
        // TQvLangController's default object name is LangController, so a package can address the
        // controller itself as a <LangController> element, as the test on closing during a walk
        // does.
        LangController = new TQvLangController(this);
        BBOK = new QPushButton(QStringLiteral("确定"), this);
        BBOK->setObjectName(QStringLiteral("BBOK"));
        BBCancel = new QPushButton(QStringLiteral("取消"), this);
        BBCancel->setObjectName(QStringLiteral("BBCancel"));
        BBCancel->setToolTip(QStringLiteral("放弃修改"));
    }
    TQvLangController* LangController;
    QPushButton* BBOK;
    QPushButton* BBCancel;
};

class TfrmLangDemo : public TfrmLangBase {
    Q_OBJECT
public:
    // The tree has two top-level items, and the first has a child. A pre-order walk therefore
    // gives 甲, 甲一, 乙, and a package's Items_n paths count the items in that order.
    explicit TfrmLangDemo(QWidget* owner = nullptr) : TfrmLangBase(owner)
    {
        setWindowTitle(QStringLiteral("语言包示范"));
        cboKind = new QComboBox(this);
        cboKind->setObjectName(QStringLiteral("cboKind"));
        cboKind->addItems({QStringLiteral("全部"), QStringLiteral("部分")});
        cboKind->setCurrentIndex(1);
        lvDocs = new QTreeWidget(this);
        lvDocs->setObjectName(QStringLiteral("lvDocs"));
        lvDocs->setHeaderLabels({QStringLiteral("单号"), QStringLiteral("日期")});
        auto* first = new QTreeWidgetItem(lvDocs, {QStringLiteral("甲")});
        new QTreeWidgetItem(first, {QStringLiteral("甲一")});
        new QTreeWidgetItem(lvDocs, {QStringLiteral("乙")});
        lblNote = new QLabel(QStringLiteral("说明"), this);
        lblNote->setObjectName(QStringLiteral("lblNote"));
    }
    QComboBox* cboKind;
    QTreeWidget* lvDocs;
    QLabel* lblNote;
};

// Data modules are plain objects with published properties of their own.
class TdmLangBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER Title)
public:
    // Title is published through Q_PROPERTY MEMBER, which lets a package's Title attribute on the
    // document element set it.
    QString Title = QStringLiteral("数据模块");
};

// Q_OBJECT gives the subclass its own meta-object and class name, so the chain holds TdmLangBase
// and then TdmLangDemo.
class TdmLangDemo : public TdmLangBase {
    Q_OBJECT
};

} // namespace qrv::test

using qrv::test::TdmLangDemo;
using qrv::test::TfrmLangBase;
using qrv::test::TfrmLangDemo;

namespace {

// A client installation in a temporary folder whose configuration names UI code page 950, so packages come from
// MultiLanguage/CHT; with the shipped packages, or with an empty CHT folder for packages a test writes itself.
struct ChtInstallation {
    // Members are built in declaration order. client is taken from dir in the initializer list,
    // and the registry is put in place in the body once both exist. The registry sets ACP=936 and
    // points the installation key at the client and server folders. With shipped set, the packages
    // from the source tree are copied in; otherwise an empty CHT folder is made for packages a
    // test writes itself.
    explicit ChtInstallation(bool shipped = true) : client(dir.FilePath(QStringLiteral("client/")))
    {
        registry.emplace(dir, "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=936\n" +
                                  qrv::test::InstallationKey(client, dir.FilePath(QStringLiteral("server/"))));
        dir.Write(QStringLiteral("client/CadrelleC.ini"), "[CodePage]\nUICodePage=950\n");
        if (shipped)
            qrv::test::CopyTree(QStringLiteral(QRV_SOURCE_DIR "/data/MultiLanguage/"),
                                client + QStringLiteral("MultiLanguage/"));
        else
            QDir().mkpath(folder());
    }
    QString folder() const { return client + QStringLiteral("MultiLanguage/CHT/"); }
    void writePackage(const QString& className, const QByteArray& content) const
    {
        // Written as <class>.Lng in the CHT folder, which is the file name PackageFileName is
        // expected to give for that class.
        dir.Write(QStringLiteral("client/MultiLanguage/CHT/") + className + QStringLiteral(".Lng"), content);
    }

    TempDir dir;
    QString client;
    std::optional<ScopedRegistry> registry;
};

// What a package may change on the demo window.
struct FormState {
    QString caption;
    QString okCaption;
    bool okEnabled = true;
    QString cancelCaption;
    QString cancelHint;
    QStringList kinds;
    // -1 is only the default before stateOf fills it in. A defaulted operator== lets EXPECT_EQ
    // compare every field at once.
    int kindIndex = -1;
    QStringList columns;
    QStringList nodes;
    QString note;
    bool operator==(const FormState&) const = default;
};

// gtest uses this PrintTo overload to show FormState values when a check fails. Lists are joined
// with '|', and BBOK's state is printed only when it is disabled.
void PrintTo(const FormState& s, std::ostream* os)
{
    auto text = [](const QString& t) { return t.toStdString(); };
    auto list = [](const QStringList& l) { return l.join(QLatin1Char('|')).toStdString(); };
    *os << "{caption " << text(s.caption) << ", BBOK " << text(s.okCaption) << (s.okEnabled ? "" : " disabled")
        << ", BBCancel " << text(s.cancelCaption) << " / " << text(s.cancelHint) << ", kinds " << list(s.kinds) << " @"
        << s.kindIndex << ", columns " << list(s.columns) << ", nodes " << list(s.nodes) << ", note " << text(s.note)
        << "}";
}

FormState stateOf(const TfrmLangDemo& form)
{
    FormState s;
    s.caption = form.windowTitle();
    s.okCaption = form.BBOK->text();
    s.okEnabled = form.BBOK->isEnabled();
    s.cancelCaption = form.BBCancel->text();
    s.cancelHint = form.BBCancel->toolTip();
    for (int i = 0; i < form.cboKind->count(); ++i)
        s.kinds << form.cboKind->itemText(i);
    s.kindIndex = form.cboKind->currentIndex();
    for (int i = 0; i < form.lvDocs->columnCount(); ++i)
        s.columns << form.lvDocs->headerItem()->text(i);
    // The iterator walks the tree in pre-order, so child items come between their parent and the
    // next top-level item.
    for (QTreeWidgetItemIterator it(form.lvDocs); *it; ++it)
        s.nodes << (*it)->text(0);
    s.note = form.lblNote->text();
    return s;
}

FormState designed()
{
    // A freshly built form that has never had a package applied, used as the baseline each test
    // changes field by field.
    const TfrmLangDemo form;
    return stateOf(form);
}

QStringList lines(const QByteArray& xml)
{
    // The whole XML goes in as a single list entry, so multi-line package text stays together in
    // one element.
    return {QString::fromUtf8(xml)};
}

// Opens a package given as text and applies it to the form.
void applyText(TfrmLangDemo& form, const QByteArray& xml)
{
    form.LangController->SetPackageText(lines(xml));
    form.LangController->SetActive(true);
    form.LangController->Apply(&form);
}

} // namespace

TEST(ApplyLanguage, OverlaysTheShippedChtPackagesOfTheWholeClassChain)
{
    ChtInstallation installation;
    TfrmLangDemo form;
    QStringList opened;
    // BeforeOpen is called with the controller as sender. Logging the package name at each call
    // shows which classes were opened, and in what order.
    form.LangController->BeforeOpen = [&](QObject* sender) {
        opened << static_cast<TLanguageController*>(sender)->LangPackageName();
    };

    ApplyLanguage(form.LangController, &form, true);

    FormState expected = designed();
    expected.caption = QStringLiteral("語言套件示範");
    expected.okCaption = QStringLiteral("確定");
    expected.cancelCaption = QStringLiteral("取消");
    expected.cancelHint = QStringLiteral("放棄這次的修改");
    // Items_3 on a two-item combo pads index 2 with an empty item. Column 0 keeps 单号 because the
    // shipped package does not set it.
    expected.kinds = QStringList{QStringLiteral("全部"), QStringLiteral("部分"), QString(), QStringLiteral("其他")};
    expected.columns = QStringList{QStringLiteral("单号"), QStringLiteral("單據日期")};
    expected.note = QStringLiteral("說明：以下單據依日期排列");
    EXPECT_EQ(stateOf(form), expected);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("TfrmLangBase"), QStringLiteral("TfrmLangDemo")}));
    EXPECT_TRUE(form.LangController->Active());
    // Both classes' packages were opened, and the own class's comes last. It is the one left open,
    // and its path is the one reported.
    EXPECT_EQ(form.LangController->PackageFileName(), installation.folder() + QStringLiteral("TfrmLangDemo.Lng"));
}

TEST(ApplyLanguage, AppliesTheChosenClassesOutermostFirstAndSkipsMissingPackages)
{
    struct Case {
        const char* what;
        bool withBase;
        bool withDemo;
        bool wholeChain;
        const char* below; // nullptr: ApplyLanguage
        QStringList opened;
        QString caption;
        QString okCaption;
    };
    const QString base = QStringLiteral("TfrmLangBase");
    const QString demo = QStringLiteral("TfrmLangDemo");
    const QString designedCaption = QStringLiteral("语言包示范");
    const Case cases[] = {
        {"both levels", true, true, true, nullptr, {base, demo}, QStringLiteral("demo"), QStringLiteral("base OK")},
        {"own class only", true, true, false, nullptr, {demo}, QStringLiteral("demo"), QStringLiteral("确定")},
        {"below the base", true, true, true, "TfrmLangBase", {demo}, QStringLiteral("demo"), QStringLiteral("确定")},
        {"below a qualified base",
         true,
         true,
         true,
         "qrv::test::TfrmLangBase",
         {demo},
         QStringLiteral("demo"),
         QStringLiteral("确定")},
        {"below a class not in the chain",
         true,
         true,
         true,
         "TQvForm",
         {base, demo},
         QStringLiteral("demo"),
         QStringLiteral("base OK")},
        {"no package of the own class",
         true,
         false,
         true,
         nullptr,
         {base},
         QStringLiteral("base"),
         QStringLiteral("base OK")},
        {"no packages", false, false, true, nullptr, {}, designedCaption, QStringLiteral("确定")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh installation with an empty CHT folder, so the packages written
        // for one case never reach the next.
        ChtInstallation installation(false);
        if (c.withBase)
            installation.writePackage(base, R"(<TfrmLangBase Caption="base"><BBOK Caption="base OK"/></TfrmLangBase>)");
        if (c.withDemo)
            installation.writePackage(demo, R"(<TfrmLangDemo Caption="demo"/>)");
        TfrmLangDemo form;
        QStringList opened;
        form.LangController->BeforeOpen = [&](QObject*) { opened << form.LangController->LangPackageName(); };
        // ApplyLanguageBelow leaves out the named class and everything outside it, whether the
        // name is plain or namespace-qualified. A class that is not in the chain leaves the whole
        // chain in place.
        if (c.below)
            ApplyLanguageBelow(form.LangController, &form, c.wholeChain, c.below);
        else
            ApplyLanguage(form.LangController, &form, c.wholeChain);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(form.BBOK->text(), c.okCaption);
        // The own class comes last in every chain, so its package is the one left open.
        EXPECT_EQ(form.LangController->Active(), c.withDemo);
    }
}

TEST(ApplyLanguage, ClassChainsOfFormsDataModulesAndToolkitClasses)
{
    const TfrmLangDemo demo;
    const TfrmLangBase base;
    const TdmLangDemo dataModule;
    const QDialog dialog;
    struct Case {
        const char* what;
        const QObject* target;
        bool wholeChain;
        const char* root;
        QStringList expected;
    };
    const Case cases[] = {
        {"form, whole chain", &demo, true, nullptr, {"TfrmLangBase", "TfrmLangDemo"}},
        {"form, own class", &demo, false, nullptr, {"TfrmLangDemo"}},
        {"base form", &base, true, nullptr, {"TfrmLangBase"}},
        {"form below its base", &demo, true, "TfrmLangBase", {"TfrmLangDemo"}},
        {"form below itself", &demo, true, "TfrmLangDemo", {}},
        {"data module", &dataModule, true, "TQvForm", {"TdmLangBase", "TdmLangDemo"}},
        {"toolkit class, whole chain", &dialog, true, nullptr, {}},
        {"toolkit class, own class", &dialog, false, nullptr, {"QDialog"}},
        {"no target", nullptr, true, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chain runs from the outermost class to the target's own class. For a toolkit class
        // like QDialog the whole chain is empty, and only the own-class form names it. A null
        // target gives an empty chain.
        EXPECT_EQ(qrv::LanguageClassChain(c.target, c.wholeChain, c.root), c.expected);
    }
}

TEST(ApplyLanguage, AMalformedInnerPackageStopsTheChainBeforeItself)
{
    ChtInstallation installation(false);
    installation.writePackage(QStringLiteral("TfrmLangBase"), R"(<TfrmLangBase Caption="base"/>)");
    installation.writePackage(QStringLiteral("TfrmLangDemo"),
                              R"(<TfrmLangDemo Caption="demo"><BBOK Caption="demo OK"/><BBCancel Caption=)");
    TfrmLangDemo form;
    // The base package is applied before the demo package fails to parse. Nothing of the demo
    // package is applied, so BBOK keeps its designed text and the controller ends closed.
    EXPECT_THROW(ApplyLanguage(form.LangController, &form, true), LanguageControllerError);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("base"));
    EXPECT_EQ(form.BBOK->text(), QStringLiteral("确定"));
    EXPECT_FALSE(form.LangController->Active());
}

TEST(TLanguageController, AttributesArePropertyPathsOfTheirComponent)
{
    struct Case {
        const char* element;
        std::function<void(FormState&)> change;
    };
    const Case cases[] = {
        {R"(<BBOK Caption="OK"/>)", [](FormState& s) { s.okCaption = QStringLiteral("OK"); }},
        {R"(<BBOK Enabled="False"/>)", [](FormState& s) { s.okEnabled = false; }},
        {R"(<BBOK Enabled="0"/>)", [](FormState& s) { s.okEnabled = false; }},
        {R"(<BBOK Enabled="Maybe" Caption="x" Items_2.Caption="y" NoSuchProperty="z"/>)",
         [](FormState& s) { s.okCaption = QStringLiteral("x"); }},
        {R"(<cboKind Items_3="其他"/>)", [](FormState& s) { s.kinds << QString() << QStringLiteral("其他"); }},
        {R"(<cboKind Items_0="所有"/>)", [](FormState& s) { s.kinds[0] = QStringLiteral("所有"); }},
        {R"(<cboKind Items="甲&#13;&#10;乙&#13;&#10;丙"/>)",
         [](FormState& s) {
             s.kinds = QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
         }},
        {R"(<cboKind Text="全部"/>)", [](FormState&) {}},
        {R"(<lvDocs Columns_1.Caption="單據日期"/>)", [](FormState& s) { s.columns[1] = QStringLiteral("單據日期"); }},
        {R"(<lvDocs Columns_9.Caption="不存在"/>)", [](FormState&) {}},
        {R"(<lvDocs Columns_1="x"/>)", [](FormState&) {}},
        {R"(<lvDocs Items_1.Text="甲之一"/>)", [](FormState& s) { s.nodes[1] = QStringLiteral("甲之一"); }},
        {R"(<lvDocs Items_3.Text="丙"/>)", [](FormState&) {}},
        {R"(<Deeper><Still><lblNote Caption="nested"/></Still></Deeper><lblNote Caption="second"/>)",
         [](FormState& s) { s.note = QStringLiteral("nested"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        TfrmLangDemo form;
        applyText(form, "<TfrmLangDemo>" + QByteArray(c.element) + "</TfrmLangDemo>");
        FormState expected = designed();
        c.change(expected);
        EXPECT_EQ(stateOf(form), expected);
    }
}

TEST(TLanguageController, ExcludedComponentsKeepTheirTexts)
{
    const QByteArray package =
        R"(<TfrmLangDemo Caption="demo"><BBOK Caption="OK"/><BBCancel Caption="Cancel"/></TfrmLangDemo>)";
    struct Case {
        const char* what;
        // SetExcludeControls is called before SetActive(true), and optionally again while the
        // package is open, before Apply.
        QStringList before; // set before opening
        QStringList after;  // set while open, when not empty
        QString ok;
        QString cancel;
    };
    const Case cases[] = {
        {"none", {}, {}, QStringLiteral("OK"), QStringLiteral("Cancel")},
        {"trimmed, any case", {QStringLiteral("  bbok ")}, {}, QStringLiteral("确定"), QStringLiteral("Cancel")},
        {"changed while open",
         {QStringLiteral("BBOK")},
         {QStringLiteral("BBCANCEL")},
         QStringLiteral("OK"),
         QStringLiteral("取消")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmLangDemo form;
        form.LangController->SetExcludeControls(c.before);
        form.LangController->SetPackageText(lines(package));
        form.LangController->SetActive(true);
        if (!c.after.isEmpty())
            form.LangController->SetExcludeControls(c.after);
        form.LangController->Apply(&form);
        EXPECT_EQ(form.BBOK->text(), c.ok);
        EXPECT_EQ(form.BBCancel->text(), c.cancel);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("demo"));
    }
}

TEST(TLanguageController, TheDocumentElementGoesToTheTargetFormOrDataModuleOnly)
{
    TfrmLangDemo form;
    auto* dialog = new QDialog(&form);
    dialog->setObjectName(QStringLiteral("dlgPick"));
    dialog->setWindowTitle(QStringLiteral("选择"));
    auto* box = new QGroupBox(QStringLiteral("分组"), &form);
    box->setObjectName(QStringLiteral("gbGroup"));
    auto* inBox = new QPushButton(QStringLiteral("内部"), box);
    inBox->setObjectName(QStringLiteral("btnInside"));
    form.LangController->SetPackageText(
        lines(R"(<TfrmLangDemo Caption="form"><btnInside Caption="inside"/></TfrmLangDemo>)"));
    form.LangController->SetActive(true);

    // Applying to the group box translates the components inside it, but the document element is
    // applied neither to the box nor to the form.
    form.LangController->Apply(box);
    EXPECT_EQ(box->title(), QStringLiteral("分组"));
    EXPECT_EQ(inBox->text(), QStringLiteral("inside"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("语言包示范"));

    form.LangController->Apply(&form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("form"));
    // The dialog is a child of the form, but the package has no element for it, so its title stays
    // unchanged.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择"));

    TdmLangDemo dataModule;
    dataModule.setObjectName(QStringLiteral("dmLangDemo"));
    // The same controller can be reopened with a data module's package. That package's document
    // element sets the data module's Title property.
    form.LangController->SetPackageText(lines(R"(<TdmLangDemo Title="data module"/>)"));
    form.LangController->SetActive(true);
    form.LangController->Apply(&dataModule);
    EXPECT_EQ(dataModule.Title, QStringLiteral("data module"));
}

TEST(TLanguageController, ActivationFailuresRaiseAndLeaveItClosed)
{
    ChtInstallation installation(false);
    installation.writePackage(QStringLiteral("TfrmTruncated"), "<TfrmTruncated>\n  <BBOK Caption=\"OK\"/>\n");
    installation.writePackage(QStringLiteral("TfrmEmpty"), "");
    struct Case {
        const char* what;
        QString packageName;
        QByteArray text;
        QString message;
    };
    const Case cases[] = {
        {"no package name", QString(), QByteArray(), QStringLiteral("Cannot Find File !")},
        {"no such file", QStringLiteral("TfrmNowhere"), QByteArray(),
         QStringLiteral("Cannot Find File %1TfrmNowhere.Lng!").arg(installation.folder())},
        {"truncated file", QStringLiteral("TfrmTruncated"), QByteArray(),
         QStringLiteral("Start-end tags mismatch (line 2, column 23)")},
        {"empty file", QStringLiteral("TfrmEmpty"), QByteArray(),
         QStringLiteral("No document element found (line 1, column 1)")},
        {"malformed text", QString(), "<TfrmX><BBOK Caption=\"OK\"></TfrmX>",
         QStringLiteral("Start-end tags mismatch (line 1, column 29)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLanguageController controller;
        controller.SetLangPackageName(c.packageName);
        if (!c.text.isEmpty())
            controller.SetPackageText(lines(c.text));
        int opening = 0;
        int opened = 0;
        controller.BeforeOpen = [&](QObject*) { ++opening; };
        controller.AfterOpen = [&](QObject*) { ++opened; };
        try {
            controller.SetActive(true);
            ADD_FAILURE() << "no error raised";
        } catch (const LanguageControllerError& error) {
            EXPECT_EQ(error.Message(), c.message);
            EXPECT_EQ(error.ClassName(), QStringLiteral("LanguageControllerError"));
        }
        EXPECT_FALSE(controller.Active());
        EXPECT_EQ(controller.Document(), nullptr);
        // BeforeOpen runs once per failed activation and AfterOpen never does. The controller ends
        // inactive, with no document.
        EXPECT_EQ(opening, 1);
        EXPECT_EQ(opened, 0);
    }
}

TEST(TLanguageController, ReadingWithoutAnOpenPackageFails)
{
    TfrmLangDemo form;
    TLanguageController& controller = *form.LangController;
    const QByteArray good = R"(<TfrmLangDemo><BBOK Caption="OK"/></TfrmLangDemo>)";
    // Four ways of having no open package: never opened, closed explicitly, a reopen that failed
    // to parse, and a rename while open.
    const std::function<void()> closings[] = {
        [] {},
        [&] {
            controller.SetPackageText(lines(good));
            controller.SetActive(true);
            controller.SetActive(false);
        },
        [&] {
            controller.SetPackageText(lines(good));
            controller.SetActive(true);
            controller.SetPackageText(lines("<TfrmLangDemo><BBOK Caption=\"OK\">"));
            EXPECT_THROW(controller.SetActive(true), LanguageControllerError);
        },
        [&] {
            controller.SetPackageText(lines(good));
            controller.SetActive(true);
            controller.SetLangPackageName(QStringLiteral("TfrmOther"));
        },
    };
    int step = 0;
    for (const auto& close : closings) {
        SCOPED_TRACE(step++);
        close();
        for (const auto& use : {std::function<void()>([&] { controller.Apply(&form); }),
                                std::function<void()>([&] { controller.Reader(); })}) {
            try {
                use();
                ADD_FAILURE() << "no error raised";
            } catch (const LanguageControllerError& error) {
                // Apply and Reader both refuse with the same message, and BBOK keeps its designed
                // text each time.
                EXPECT_EQ(error.Message(), QStringLiteral("No active LanguageController!"));
            }
        }
        EXPECT_EQ(form.BBOK->text(), QStringLiteral("确定"));
    }
    // A reader built with no document also refuses to read.
    qrv::TLangReader reader(nullptr, {}, {}, {});
    EXPECT_THROW(reader.Read(&form), LanguageControllerError);
}

TEST(TLanguageController, AMalformedPackageAppliesNothing)
{
    TfrmLangDemo form;
    const FormState before = stateOf(form);
    form.LangController->SetPackageText(lines(R"(<TfrmLangDemo Caption="x">
        <BBOK Caption="OK"/><cboKind Items_3="z"/><lvDocs Columns_1.Caption="d"/>
        <lblNote Caption="n"></lblNote><BBCancel Caption=")"));
    // Parsing happens in full at activation, before anything is applied, so a broken end leaves
    // even the valid earlier elements unapplied.
    EXPECT_THROW(form.LangController->SetActive(true), LanguageControllerError);
    EXPECT_THROW(form.LangController->Apply(&form), LanguageControllerError);
    EXPECT_EQ(stateOf(form), before);
}

TEST(TLanguageController, OpenCloseAndLoadNotifications)
{
    TfrmLangDemo form;
    TLanguageController& controller = *form.LangController;
    QStringList log;
    controller.BeforeOpen = [&](QObject* sender) { log << (sender == &controller ? "BeforeOpen" : "BeforeOpen?"); };
    controller.AfterOpen = [&](QObject*) { log << "AfterOpen"; };
    controller.BeforeClose = [&](QObject*) { log << "BeforeClose"; };
    controller.AfterClose = [&](QObject*) { log << "AfterClose"; };

    const QStringList package =
        lines(R"(<TfrmLangDemo Caption="demo"><lblNote Caption="note"/><BBOK Caption="OK"/></TfrmLangDemo>)");
    // Setting text does not open the package. Each SetActive(true) runs a full open, even when the
    // package is already open, and setting identical text while open does not close it.
    controller.SetPackageText(package);
    EXPECT_EQ(log, QStringList());
    controller.SetActive(true);
    controller.SetActive(true);
    EXPECT_EQ(log, (QStringList{"BeforeOpen", "AfterOpen", "BeforeOpen", "AfterOpen"}));
    log.clear();
    controller.SetPackageText(package);
    EXPECT_EQ(log, QStringList());
    EXPECT_TRUE(controller.Active());

    // Handlers assigned while open are used; BBOK's own handling is taken over by its handler.
    controller.BeforeLoadComponent = [&](QObject* component, const pugi::xml_node& element, bool& handled) {
        log << "before " + component->objectName() + " " + QString::fromUtf8(element.name());
        // Setting handled to true for BBOK keeps the controller from applying BBOK's attributes,
        // although AfterLoadComponent still runs and sees the flag.
        handled = component == form.BBOK;
    };
    controller.AfterLoadComponent = [&](QObject* component, const pugi::xml_node&, bool& handled) {
        log << "after " + component->objectName() + (handled ? " handled" : "");
    };
    controller.Apply(&form);
    // The log follows the form's components in creation order (BBOK before lblNote), not the order
    // of the elements in the package.
    EXPECT_EQ(log, (QStringList{"before frmLangDemo TfrmLangDemo", "after frmLangDemo", "before BBOK BBOK",
                                "after BBOK handled", "before lblNote lblNote", "after lblNote"}));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("demo"));
    EXPECT_EQ(form.BBOK->text(), QStringLiteral("确定"));
    EXPECT_EQ(form.lblNote->text(), QStringLiteral("note"));

    log.clear();
    // Changing the text while open does not close the package, since the SetActive(false) that
    // follows still sends one close pair.
    controller.SetPackageText(lines("<TfrmLangDemo/>"));
    controller.SetActive(false);
    EXPECT_EQ(log, (QStringList{"BeforeClose", "AfterClose"}));
    log.clear();
    controller.SetActive(true);
    // A new name closes an open package and clears its text. Setting the same name again sends no
    // events.
    controller.SetLangPackageName(QStringLiteral("TfrmOther"));
    controller.SetLangPackageName(QStringLiteral("TfrmOther"));
    EXPECT_EQ(log, (QStringList{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
    EXPECT_TRUE(controller.PackageText().isEmpty());
}

TEST(TLanguageController, AWalkThatClosesTheControllerFinishesWithItsPackage)
{
    struct Case {
        const char* what;
        QByteArray package;
        bool closeFromHandler;
    };
    // The controller is created before BBOK, so its element is handled first. Closing or renaming
    // it partway through still lets the walk apply BBOK's element from the package it started
    // with.
    const Case cases[] = {
        {"package closes it", R"(<TfrmLangDemo><LangController Active="False"/><BBOK Caption="OK"/></TfrmLangDemo>)",
         false},
        {"package renames it",
         R"(<TfrmLangDemo><LangController LangPackageName="TfrmOther"/><BBOK Caption="OK"/></TfrmLangDemo>)", false},
        {"handler closes it", R"(<TfrmLangDemo><LangController/><BBOK Caption="OK"/></TfrmLangDemo>)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmLangDemo form;
        if (c.closeFromHandler)
            form.LangController->AfterLoadComponent = [&](QObject* component, const pugi::xml_node&, bool&) {
                if (component == form.LangController)
                    form.LangController->SetActive(false);
            };
        applyText(form, c.package);
        EXPECT_EQ(form.BBOK->text(), QStringLiteral("OK"));
        EXPECT_FALSE(form.LangController->Active());
    }
}

TEST(TLanguageController, ThePackageFileFollowsTheDesignType)
{
    ChtInstallation installation;
    const QString server = installation.dir.FilePath(QStringLiteral("server/"));
    // The server configuration names UI code page 437, and the test expects that to give the
    // MultiLanguage/ENG folder under the server path.
    installation.dir.Write(QStringLiteral("server/CadrelleS.ini"), "[CodePage]\nUICodePage=437\n");
    QDir().mkpath(server + QStringLiteral("MultiLanguage/ENG"));
    qrv::TQvLangController controller;
    EXPECT_EQ(controller.objectName(), QStringLiteral("LangController"));
    controller.SetLangPackageName(QStringLiteral("TfrmLangDemo"));
    EXPECT_EQ(controller.PackageFileName(), installation.folder() + QStringLiteral("TfrmLangDemo.Lng"));
    controller.SetActive(true);
    // Switching the design type moves the package path to the server folder and closes the open
    // controller.
    controller.SetDesignType(qrv::TDesignType::dtServer);
    EXPECT_EQ(controller.PackageFileName(), server + QStringLiteral("MultiLanguage/ENG/TfrmLangDemo.Lng"));
    EXPECT_FALSE(controller.Active());
}

namespace {

// Every character of the text has a glyph in the font it is drawn with (no empty boxes).
bool readable(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    // Spaces are skipped. Any other character with no glyph in the font counts as unreadable.
    for (const QChar c : text)
        if (!c.isSpace() && !metrics.inFont(c))
            return false;
    return true;
}

} // namespace

TEST(ApplyLanguage, ScreenshotsBeforeAndAfterAPackageAndABig5Translation)
{
    ChtInstallation installation;
    TfrmLangDemo form;
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w :
         {static_cast<QWidget*>(form.lblNote), static_cast<QWidget*>(form.cboKind), static_cast<QWidget*>(form.lvDocs),
          static_cast<QWidget*>(form.BBOK), static_cast<QWidget*>(form.BBCancel)})
        layout->addWidget(w);
    // Expanding the tree makes the child item visible in both screenshots.
    form.lvDocs->expandAll();
    form.resize(360, 300);
    form.show();
    const QImage before = form.grab().toImage();

    // The package is applied first, then the Big5 translation turns the texts the package left in
    // GB into Traditional characters, such as the first column header.
    ApplyLanguage(form.LangController, &form, true);
    auto* converter = new qrv::TCodeConverter(&form);
    converter->Configure(QStringLiteral("936"), QStringLiteral("950"), QStringLiteral("936"), 2, 2);
    converter->TranslateComponents(&form);
    // Events are processed so that the changed texts and fonts are laid out before the second
    // grab.
    QCoreApplication::processEvents();
    const QImage after = form.grab().toImage();

    const QString folder = QStringLiteral(QRV_BINARY_DIR "/screenshots/");
    QDir().mkpath(folder);
    ASSERT_TRUE(before.save(folder + QStringLiteral("language-before.png")));
    ASSERT_TRUE(after.save(folder + QStringLiteral("language-after.png")));
    EXPECT_NE(before, after);
    // The package's texts, then the translation of the rest into Traditional characters.
    EXPECT_EQ(form.lblNote->text(), QStringLiteral("說明：以下單據依日期排列"));
    EXPECT_EQ(form.lvDocs->headerItem()->text(0), QStringLiteral("單號"));
    // 部分 has the same form in both scripts, so translation leaves it unchanged.
    EXPECT_EQ(form.cboKind->itemText(1), QStringLiteral("部分"));
    // Each caption must have glyphs in the font the translation gave its widget.
    for (QWidget* w :
         {static_cast<QWidget*>(form.lblNote), static_cast<QWidget*>(form.BBOK), static_cast<QWidget*>(form.BBCancel)})
        EXPECT_TRUE(readable(qrv::GetStrProp(w, QStringLiteral("Caption")), w->font()))
            << qrv::GetStrProp(w, QStringLiteral("Caption")).toStdString();
    EXPECT_TRUE(readable(form.lvDocs->headerItem()->text(1), form.lvDocs->font()));
    EXPECT_TRUE(readable(form.cboKind->currentText(), form.cboKind->font()));
}

#include "LanguageControllerTest.moc"
