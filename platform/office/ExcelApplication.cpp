#include "platform/office/ExcelApplication.h"

#include "platform/automation/Exceptions.h"
#include "platform/office/SpreadsheetError.h"
#include "platform/office/XlsWorkbook.h"
#include "platform/os/System.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qrv::office {

namespace {

// Shared by every wrapper for one workbook. closed stays set after Close or Quit, so wrappers a
// caller still holds fail through checkAlive.
struct BookState {
    XlsWorkbook workbook;
    QString name;
    QString fullName; // empty until saved
    bool closed = false;
};

// Shared by every object of one application. books keeps creation order, which Item's numeric
// index and Close's choice of the next active workbook rely on.
struct AppState {
    // Called by setVisible with the saved path; a false return means nothing could show the file.
    DocumentOpener opener;
    bool quit = false;
    bool visible = false;
    bool displayAlerts = true;
    // Kept for callers that read it back; a new workbook always has the one sheet the file format here holds.
    int sheetsInNewWorkbook = 3;
    // Counts every Add, closed workbooks included, so the names Book1, Book2 … never repeat within
    // one application.
    int booksCreated = 0;
    std::vector<std::shared_ptr<BookState>> books;
    // The workbook behind ActiveWorkbook, ActiveSheet and ActiveCell; null when none is open.
    std::shared_ptr<BookState> active;
};

using App = std::shared_ptr<AppState>;
using Book = std::shared_ptr<BookState>;

[[noreturn]] void fail(const QString& message)
{
    throw AutomationError(message);
}

// Strings accept true or false in any case, or a number where nonzero is true, so " 0 " gives
// false and "2" gives true; any other text is a type mismatch. Other types use the variant's own
// conversion.
bool toBool(const Variant& v)
{
    if (v.metaType().id() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double n = text.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("Type mismatch: \"%1\" is not a boolean").arg(text));
        return n != 0;
    }
    return v.toBool();
}

double toDouble(const Variant& v)
{
    bool ok = false;
    // Strings are trimmed before parsing, so " 12 " reads as 12. Objects and arrays are refused
    // even when they convert.
    const double n = v.metaType().id() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || VarIsDispatch(v) || VarIsArray(v))
        fail(QStringLiteral("Type mismatch: \"%1\" is not a number").arg(v.toString()));
    return n;
}

int toInt(const Variant& v)
{
    const double n = toDouble(v);
    // Rejects fractions and anything beyond the int range: 2.5 and 3e9 both fail, and 7.0 gives 7.
    if (n != std::floor(n) || std::abs(n) > 2147483647.0)
        fail(QStringLiteral("Type mismatch: %1 is not a whole number").arg(n));
    return int(n);
}

// Column numbers from 1, or column letters ("A" … "IV").
int toColumn(const Variant& v)
{
    // Letters are read in base 26 with A as 1, so "B" gives 2, "AA" gives 27 and "IV" gives 256.
    if (v.metaType().id() == QMetaType::QString) {
        const QString text = v.toString().trimmed().toUpper();
        if (!text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                           [](QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; })) {
            int column = 0;
            for (QChar c : text) {
                column = column * 26 + (c.unicode() - 'A' + 1);
                // Stops once the number passes the column count, so a long run of letters cannot
                // overflow. The result stays too large, and Cells then rejects it.
                if (column > XlsWorkbook::kColumnCount)
                    break;
            }
            return column;
        }
    }
    // Anything else, including mixed text such as "A1", goes through toInt, which fails for
    // non-numeric text.
    return toInt(v);
}

// Every object of one application answers "disconnected" once the application has quit, and reports what the file
// format refuses as the automation error a caller of the real application would see.
class ExcelObject : public DispatchObject {
public:
    explicit ExcelObject(App app) : app_(std::move(app)) {}

    // invoke, property and setProperty all run through guarded, so each access checks liveness
    // first and translates file-format errors.
    Variant invoke(const QString& name, QVariantList& args) override
    {
        return guarded([&] { return DispatchObject::invoke(name, args); });
    }
    Variant property(const QString& name) override
    {
        return guarded([&] { return DispatchObject::property(name); });
    }
    void setProperty(const QString& name, const Variant& value) override
    {
        guarded([&] {
            DispatchObject::setProperty(name, value);
            // setProperty returns nothing, so this lambda returns a dummy value to give guarded a
            // return type.
            return 0;
        });
    }

protected:
    // Hook for subclasses to refuse calls once their target is gone; the base object depends only
    // on the application.
    virtual void checkAlive() const {}

    App app_;

private:
    // The application is checked before the subclass's own check, so after Quit every object
    // reports disconnection rather than a closed workbook. SpreadsheetError is rethrown as
    // AutomationError with the same message; other exceptions pass through unchanged.
    template <class F> auto guarded(F f) -> decltype(f())
    {
        if (app_->quit)
            fail(QStringLiteral("The object invoked has disconnected from its clients"));
        checkAlive();
        try {
            return f();
        } catch (const SpreadsheetError& e) {
            fail(e.Message());
        }
    }
};

class BookObject : public ExcelObject {
public:
    BookObject(App app, Book book) : ExcelObject(std::move(app)), book_(std::move(book)) {}

protected:
    void checkAlive() const override
    {
        if (book_->closed)
            fail(QStringLiteral("The workbook has been closed"));
    }

    Book book_;
};

Variant wrap(std::shared_ptr<AutomationObject> object)
{
    return VarFromDispatch(std::move(object));
}

class FontObject : public BookObject {
public:
    FontObject(App app, Book book, int row, int column)
        : BookObject(std::move(app), std::move(book)), row_(row), column_(column)
    {
        // Each setter reads the cell's current font, changes one field and stores the whole font
        // back, so the other attributes are kept.
        auto get = [this] { return book_->workbook.Font(row_, column_); };
        auto set = [this](auto change) {
            XlsFont font = book_->workbook.Font(row_, column_);
            change(font);
            book_->workbook.SetFont(row_, column_, font);
        };
        DefineProperty(
            QStringLiteral("Name"), [get] { return Variant(get().name); },
            [set](const Variant& v) { set([&](XlsFont& f) { f.name = VarToStr(v).trimmed(); }); });
        DefineProperty(
            QStringLiteral("Size"), [get] { return Variant(get().size); },
            [set](const Variant& v) { set([&](XlsFont& f) { f.size = toDouble(v); }); });
        DefineProperty(
            QStringLiteral("Bold"), [get] { return Variant(get().bold); },
            [set](const Variant& v) { set([&](XlsFont& f) { f.bold = toBool(v); }); });
        DefineProperty(
            QStringLiteral("Italic"), [get] { return Variant(get().italic); },
            [set](const Variant& v) { set([&](XlsFont& f) { f.italic = toBool(v); }); });
        DefineProperty(
            QStringLiteral("FontStyle"),
            [get] {
                // Reads back as one of four fixed English names built from the bold and italic
                // flags, whatever text was used to set it.
                const XlsFont f = get();
                return Variant(f.bold && f.italic ? QStringLiteral("Bold Italic")
                               : f.bold           ? QStringLiteral("Bold")
                               : f.italic         ? QStringLiteral("Italic")
                                                  : QStringLiteral("Regular"));
            },
            [set](const Variant& v) { set([&](XlsFont& f) { applyStyle(f, VarToStr(v)); }); });
        DefineProperty(
            QStringLiteral("Underline"), [get] { return Variant(underlineConstant(get().underline)); },
            [set](const Variant& v) { set([&](XlsFont& f) { f.underline = underlineStyle(v); }); });
        DefineProperty(
            QStringLiteral("Strikethrough"), [get] { return Variant(get().strikeOut); },
            [set](const Variant& v) { set([&](XlsFont& f) { f.strikeOut = toBool(v); }); });
        DefineProperty(
            QStringLiteral("Color"),
            [this, get] {
                const quint16 color = get().color;
                // The automatic colour reads as 0; any other index is looked up in the workbook
                // palette. The RGB value is then turned into 0xBBGGRR order by swapping the outer
                // bytes, so 0x123456 becomes 0x563412.
                const quint32 rgb = color == XlsFont::kAutomaticColor ? 0 : book_->workbook.PaletteColor(color);
                return Variant(int(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)));
            },
            [this, set](const Variant& v) {
                // Excel's colours are 0xBBGGRR.
                const quint32 bgr = quint32(toInt(v));
                // The same outer-byte swap turns the caller's value back into RGB before the
                // workbook picks a palette index for it.
                const quint32 rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
                const int index = book_->workbook.PaletteIndexFor(rgb);
                set([&](XlsFont& f) { f.color = quint16(index); });
            });
        DefineProperty(
            QStringLiteral("ColorIndex"),
            [get] {
                const quint16 color = get().color;
                // Palette slots are exposed from 1, so kFirstPaletteIndex reads as 1, and the
                // automatic colour reads as xl::ColorIndexAutomatic.
                return Variant(color == XlsFont::kAutomaticColor ? xl::ColorIndexAutomatic
                                                                 : color - XlsWorkbook::kFirstPaletteIndex + 1);
            },
            [set](const Variant& v) {
                const int index = toInt(v);
                quint16 color;
                // The automatic and the none constants both map to the automatic colour; 1 to
                // kPaletteSize map onto palette slots starting at kFirstPaletteIndex.
                if (index == xl::ColorIndexAutomatic || index == xl::ColorIndexNone)
                    color = XlsFont::kAutomaticColor;
                else if (index >= 1 && index <= XlsWorkbook::kPaletteSize)
                    color = quint16(index - 1 + XlsWorkbook::kFirstPaletteIndex);
                else
                    fail(QStringLiteral("%1 is not a colour index (1 to 56)").arg(index));
                set([&](XlsFont& f) { f.color = color; });
            });
    }

private:
    // English and Chinese style names, as either edition of the application takes them.
    static void applyStyle(XlsFont& font, const QString& style)
    {
        // Matches substrings after trimming and lower-casing, so "Bold Italic" sets both flags and
        // "Regular" clears both. Text that names no style throws before the font is stored, which
        // leaves the cell's font unchanged.
        const QString s = style.trimmed().toLower();
        const bool bold = s.contains(QLatin1String("bold")) || s.contains(QStringLiteral("加粗")) ||
                          s.contains(QStringLiteral("粗體")) || s.contains(QStringLiteral("粗体"));
        const bool italic = s.contains(QLatin1String("italic")) || s.contains(QLatin1String("oblique")) ||
                            s.contains(QStringLiteral("倾斜")) || s.contains(QStringLiteral("斜體")) ||
                            s.contains(QStringLiteral("斜体"));
        const bool regular = s.contains(QLatin1String("regular")) || s.contains(QLatin1String("normal")) ||
                             s.contains(QStringLiteral("常规")) || s.contains(QStringLiteral("標準"));
        if (!bold && !italic && !regular)
            fail(QStringLiteral("Unknown font style \"%1\"").arg(style));
        font.bold = bold;
        font.italic = italic;
    }

    static int underlineConstant(XlsUnderline underline)
    {
        switch (underline) {
        case XlsUnderline::Single: return xl::UnderlineStyleSingle;
        case XlsUnderline::Double: return xl::UnderlineStyleDouble;
        case XlsUnderline::SingleAccounting: return xl::UnderlineStyleSingleAccounting;
        case XlsUnderline::DoubleAccounting: return xl::UnderlineStyleDoubleAccounting;
        case XlsUnderline::None: break;
        }
        return xl::UnderlineStyleNone;
    }

    static XlsUnderline underlineStyle(const Variant& v)
    {
        // A boolean picks single or none. Numbers accept the named constants, with 0 also meaning
        // none and -1 also meaning single.
        if (v.metaType().id() == QMetaType::Bool)
            return v.toBool() ? XlsUnderline::Single : XlsUnderline::None;
        switch (toInt(v)) {
        case 0:
        case xl::UnderlineStyleNone: return XlsUnderline::None;
        case -1:
        case xl::UnderlineStyleSingle: return XlsUnderline::Single;
        case xl::UnderlineStyleDouble: return XlsUnderline::Double;
        case xl::UnderlineStyleSingleAccounting: return XlsUnderline::SingleAccounting;
        case xl::UnderlineStyleDoubleAccounting: return XlsUnderline::DoubleAccounting;
        default: break;
        }
        fail(QStringLiteral("%1 is not an underline style").arg(v.toString()));
    }

    int row_;
    int column_;
};

class RangeObject : public BookObject {
public:
    RangeObject(App app, Book book, int row, int column)
        : BookObject(std::move(app), std::move(book)), row_(row), column_(column)
    {
        // Value and Value2 share one getter and one setter, so they behave identically here.
        auto value = [this] { return book_->workbook.Value(row_, column_); };
        auto setValue = [this](const Variant& v) { assign(v); };
        DefineProperty(QStringLiteral("Value"), value, setValue);
        DefineProperty(QStringLiteral("Value2"), value, setValue);
        auto format = [this] { return Variant(book_->workbook.NumberFormat(row_, column_)); };
        // The stand-in has one locale, so the local format text is the format text.
        auto setFormat = [this](const Variant& v) { book_->workbook.SetNumberFormat(row_, column_, VarToStr(v)); };
        DefineProperty(QStringLiteral("NumberFormat"), format, setFormat);
        DefineProperty(QStringLiteral("NumberFormatLocal"), format, setFormat);
        // Each read creates a new FontObject on the same cell, so font changes go straight into
        // the workbook.
        DefineProperty(QStringLiteral("Font"),
                       [this] { return wrap(std::make_shared<FontObject>(app_, book_, row_, column_)); });
        // row_ and column_ are zero-based; Row and Column report them counted from 1.
        DefineProperty(QStringLiteral("Row"), [this] { return Variant(row_ + 1); });
        DefineProperty(QStringLiteral("Column"), [this] { return Variant(column_ + 1); });
        auto select = [this](QVariantList& args) {
            RequireArgs(args, 0, 0);
            // Selecting a cell also makes its workbook active, so ActiveCell afterwards reads the
            // selection from this workbook.
            book_->workbook.Select(row_, column_);
            app_->active = book_;
            return Variant(true);
        };
        DefineMethod(QStringLiteral("Select"), select);
        DefineMethod(QStringLiteral("Activate"), select);
        DefineMethod(QStringLiteral("ClearContents"), [this](QVariantList& args) {
            RequireArgs(args, 0, 0);
            book_->workbook.ClearValue(row_, column_);
            return Variant(true);
        });
    }

private:
    // A text stays text (the stand-in does not guess numbers or dates in it), numbers and booleans keep their type,
    // Empty and Null empty the cell.
    void assign(const Variant& v)
    {
        XlsWorkbook& book = book_->workbook;
        // Empty and Null are handled before any type check and clear the cell.
        if (VarIsEmptyOrNull(v)) {
            book.ClearValue(row_, column_);
            return;
        }
        if (VarIsDispatch(v) || VarIsArray(v))
            fail(QStringLiteral("Type mismatch: a cell cannot hold an object or an array"));
        // Every integer and floating type is stored as a number; any other type is stored as the
        // text VarToStr gives it.
        switch (v.metaType().id()) {
        case QMetaType::Bool: book.SetBoolean(row_, column_, v.toBool()); return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: book.SetNumber(row_, column_, v.toDouble()); return;
        default: book.SetText(row_, column_, VarToStr(v)); return;
        }
    }

    int row_;
    int column_;
};

class SheetObject : public BookObject {
public:
    SheetObject(App app, Book book) : BookObject(std::move(app), std::move(book))
    {
        DefineProperty(
            QStringLiteral("Name"), [this] { return Variant(book_->workbook.SheetName()); },
            [this](const Variant& v) { book_->workbook.SetSheetName(VarToStr(v)); });
        // The workbook holds a single sheet, so its index is always 1.
        DefineProperty(QStringLiteral("Index"), [] { return Variant(1); });
        DefineMethod(QStringLiteral("Cells"), [this](QVariantList& args) {
            RequireArgs(args, 2, 2);
            const int row = toInt(args[0]);
            const int column = toColumn(args[1]);
            // Bounds are checked on the caller's 1-based numbers; the RangeObject receives them
            // zero-based.
            if (row < 1 || row > XlsWorkbook::kRowCount || column < 1 || column > XlsWorkbook::kColumnCount)
                fail(QStringLiteral("Cells(%1, %2) lies outside the sheet (rows 1 to %3, columns 1 to %4)")
                         .arg(VarToStr(args[0]), VarToStr(args[1]))
                         .arg(XlsWorkbook::kRowCount)
                         .arg(XlsWorkbook::kColumnCount));
            return wrap(std::make_shared<RangeObject>(app_, book_, row - 1, column - 1));
        });
        // On a sheet, Select and Activate only make its workbook active; one optional argument is
        // accepted and ignored.
        auto activate = [this](QVariantList& args) {
            RequireArgs(args, 0, 1);
            app_->active = book_;
            return Variant(true);
        };
        DefineMethod(QStringLiteral("Select"), activate);
        DefineMethod(QStringLiteral("Activate"), activate);
    }
};

class WorkbookObject : public BookObject {
public:
    WorkbookObject(App app, Book book) : BookObject(std::move(app), std::move(book))
    {
        DefineProperty(QStringLiteral("ActiveSheet"), [this] { return sheet(); });
        auto sheetAt = [this](QVariantList& args) {
            RequireArgs(args, 1, 1);
            const Variant& index = args[0];
            // A string must equal the sheet name, ignoring case, and any other argument must
            // convert to 1. Each match returns a new wrapper for the single sheet.
            const bool byName = index.metaType().id() == QMetaType::QString &&
                                index.toString().compare(book_->workbook.SheetName(), Qt::CaseInsensitive) == 0;
            if (!byName && (index.metaType().id() == QMetaType::QString || toInt(index) != 1))
                fail(QStringLiteral("Subscript out of range"));
            return sheet();
        };
        DefineMethod(QStringLiteral("Worksheets"), sheetAt);
        DefineMethod(QStringLiteral("Sheets"), sheetAt);
        DefineProperty(QStringLiteral("Name"), [this] { return Variant(book_->name); });
        DefineProperty(QStringLiteral("FullName"),
                       [this] { return Variant(book_->fullName.isEmpty() ? book_->name : book_->fullName); });
        // Further arguments (file format, passwords …) are accepted and ignored: the file is always Excel 97-2003.
        DefineMethod(QStringLiteral("SaveAs"), [this](QVariantList& args) {
            RequireArgs(args, 1, 12);
            saveAs(VarToStr(args[0]));
            return Variant(true);
        });
        DefineMethod(QStringLiteral("Save"), [this](QVariantList& args) {
            RequireArgs(args, 0, 0);
            // Save needs the path from an earlier SaveAs, or from a Close that saved under a new
            // name.
            if (book_->fullName.isEmpty())
                fail(QStringLiteral("The workbook has no file name yet; use SaveAs"));
            book_->workbook.Save(book_->fullName);
            return Variant(true);
        });
        DefineMethod(QStringLiteral("Close"), [this](QVariantList& args) {
            RequireArgs(args, 0, 3);
            // Only a true first argument saves: under the second argument as a new name if given,
            // otherwise under the path already known. A true flag with no name at all fails before
            // close, so the workbook stays open.
            if (!args.isEmpty() && !VarIsEmptyOrNull(args[0]) && toBool(args[0])) {
                if (args.size() > 1 && !VarIsEmptyOrNull(args[1]))
                    saveAs(VarToStr(args[1]));
                else if (!book_->fullName.isEmpty())
                    book_->workbook.Save(book_->fullName);
                else
                    fail(QStringLiteral("The workbook has no file name to be saved under"));
            }
            close();
            return Variant(true);
        });
    }

private:
    Variant sheet() { return wrap(std::make_shared<SheetObject>(app_, book_)); }

    void saveAs(const QString& fileName)
    {
        // The trimmed name goes through os::ToPosixPath. Name and FullName are updated only once
        // Save has returned, so a throwing save keeps the old names.
        const QString path = os::ToPosixPath(fileName.trimmed());
        if (path.isEmpty())
            fail(QStringLiteral("SaveAs needs a file name"));
        book_->workbook.Save(path);
        const QFileInfo info(path);
        book_->fullName = info.absoluteFilePath();
        book_->name = info.fileName();
    }

    void close()
    {
        auto& books = app_->books;
        // Removes this workbook from the list. If it was active, the most recently added remaining
        // workbook becomes active, or none if the list is empty.
        books.erase(std::remove(books.begin(), books.end(), book_), books.end());
        if (app_->active == book_)
            app_->active = books.empty() ? nullptr : books.back();
        // From here on, every wrapper still held for this workbook fails through checkAlive.
        book_->closed = true;
    }
};

class WorkbooksObject : public ExcelObject {
public:
    explicit WorkbooksObject(App app) : ExcelObject(std::move(app))
    {
        DefineMethod(QStringLiteral("Add"), [this](QVariantList& args) {
            // One optional argument is accepted and ignored. The new workbook becomes active and
            // is named from the running counter.
            RequireArgs(args, 0, 1);
            auto book = std::make_shared<BookState>();
            book->name = QStringLiteral("Book%1").arg(++app_->booksCreated);
            app_->books.push_back(book);
            app_->active = book;
            return wrap(std::make_shared<WorkbookObject>(app_, book));
        });
        DefineProperty(QStringLiteral("Count"), [this] { return Variant(int(app_->books.size())); });
        DefineMethod(QStringLiteral("Item"), [this](QVariantList& args) {
            RequireArgs(args, 1, 1);
            const auto& books = app_->books;
            // A string looks a workbook up by name, ignoring case; a number counts from 1 in
            // creation order.
            if (args[0].metaType().id() == QMetaType::QString) {
                for (const Book& book : books) {
                    if (book->name.compare(args[0].toString(), Qt::CaseInsensitive) == 0)
                        return wrap(std::make_shared<WorkbookObject>(app_, book));
                }
                fail(QStringLiteral("Subscript out of range"));
            }
            const int index = toInt(args[0]);
            if (index < 1 || size_t(index) > books.size())
                fail(QStringLiteral("Subscript out of range"));
            return wrap(std::make_shared<WorkbookObject>(app_, books[size_t(index - 1)]));
        });
    }
};

class ApplicationObject : public ExcelObject {
public:
    explicit ApplicationObject(App app) : ExcelObject(std::move(app))
    {
        DefineProperty(QStringLiteral("Name"), [] { return Variant(QStringLiteral("Microsoft Excel")); });
        DefineProperty(
            QStringLiteral("Visible"), [this] { return Variant(app_->visible); },
            [this](const Variant& v) { setVisible(toBool(v)); });
        DefineProperty(
            QStringLiteral("SheetsInNewWorkbook"), [this] { return Variant(app_->sheetsInNewWorkbook); },
            [this](const Variant& v) {
                const int count = toInt(v);
                // Only 1 to 255 are stored, so 0 and 256 both fail.
                if (count < 1 || count > 255)
                    fail(QStringLiteral("SheetsInNewWorkbook lies between 1 and 255, not %1").arg(count));
                app_->sheetsInNewWorkbook = count;
            });
        DefineProperty(
            QStringLiteral("DisplayAlerts"), [this] { return Variant(app_->displayAlerts); },
            [this](const Variant& v) { app_->displayAlerts = toBool(v); });
        // Each read returns a fresh collection wrapper over the same shared list.
        DefineProperty(QStringLiteral("Workbooks"), [this] { return wrap(std::make_shared<WorkbooksObject>(app_)); });
        DefineProperty(QStringLiteral("ActiveWorkbook"), [this] {
            // With no open workbook, ActiveWorkbook, ActiveSheet and ActiveCell return an empty
            // Variant instead of failing.
            return app_->active ? wrap(std::make_shared<WorkbookObject>(app_, app_->active)) : Variant();
        });
        DefineProperty(QStringLiteral("ActiveSheet"), [this] {
            return app_->active ? wrap(std::make_shared<SheetObject>(app_, app_->active)) : Variant();
        });
        DefineProperty(QStringLiteral("ActiveCell"), [this] {
            if (!app_->active)
                return Variant();
            const XlsWorkbook& book = app_->active->workbook;
            return wrap(std::make_shared<RangeObject>(app_, app_->active, book.SelectedRow(), book.SelectedColumn()));
        });
        DefineMethod(QStringLiteral("Quit"), [this](QVariantList& args) {
            RequireArgs(args, 0, 0);
            // Closes every workbook without saving, then sets quit. After that, every object from
            // this application, this one included, fails with the disconnection error.
            for (const Book& book : app_->books)
                book->closed = true;
            app_->books.clear();
            app_->active.reset();
            app_->visible = false;
            app_->quit = true;
            return Variant();
        });
    }

private:
    // Without a window of its own, becoming visible means showing the active workbook's saved file.
    void setVisible(bool on)
    {
        // The opener runs only on a change from hidden to visible while the active workbook has a
        // saved file; otherwise only the flag changes. If the opener fails, the throw leaves
        // visible as it was.
        if (on && !app_->visible && app_->active && !app_->active->fullName.isEmpty()) {
            const QString path = app_->active->fullName;
            if (!app_->opener(path))
                fail(QStringLiteral("No program could be started to show \"%1\"").arg(path));
        }
        app_->visible = on;
    }
};

} // namespace

Dispatch CreateExcelApplication(DocumentOpener opener)
{
    auto app = std::make_shared<AppState>();
    // Without an opener, os::ShellOpen is used to show the saved file.
    app->opener = opener ? std::move(opener) : DocumentOpener(&os::ShellOpen);
    return std::make_shared<ApplicationObject>(std::move(app));
}

} // namespace qrv::office
