#pragma once

#include "platform/dataset/DataSetTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// The texts the query-by-example dialog builds from what the user picked: the general grid's condition, the
// lines of the advanced and body memos, the body filter as a count subquery, the order list and the saved
// scheme texts. No widgets here, so every rule can be checked case by case.
namespace qrv {

// One field offered on the general tab.
struct TRecordInfo {
    enum class MaskKind { None, Date, YearMonth };
    QString Caption;
    QString EditMask;
    MaskKind Mask = MaskKind::None;
    // "label<TAB>stored value" lines copied from the form's lookup combo box of the field.
    QStringList ValueList;
    // The SQL expression the condition compares.
    QString Expression;
    dataset::FieldType DataType = dataset::FieldType::String;
    bool CheckBox = false;
};

// The general tab's fields by name, found by caption (upper-cased, first match).
class TRecordInfoList {
public:
    void Add(const QString& fieldName, const TRecordInfo& info) { items_.append({fieldName, info}); }
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
    const QString& Name(int index) const { return items_.at(index).first; }
    const TRecordInfo& Info(int index) const { return items_.at(index).second; }
    const TRecordInfo* FindByCaption(const QString& caption) const;

private:
    QList<QPair<QString, TRecordInfo>> items_;
};

// A row of the general grid as the user left it.
struct TQBERow {
    QString Field, Operator, Value, Logic;
};

// The company's date display: kind 1-5 and separator (only its first character counts).
struct TQBEDates {
    int Kind = 1;
    QString Separator = QStringLiteral("/");
};

namespace qbe {

// The operator pick list of the general tab: "label<TAB>code" lines.
QStringList DefaultOperatorLines();
QStringList OperatorLabels(const QStringList& operatorLines);

// The value in apostrophes, apostrophes inside doubled.
QString Quoted(const QString& value);
// A typed date as "YYYYMMDD" by date kind; blank when a part is missing or not a number, or the kind unknown.
QString DateText(const QString& text, const TQBEDates& dates);
// A typed year and month as "YYYYMM" by date kind; blank when it holds no year and month.
QString YearMonthText(const QString& text, const TQBEDates& dates);
// The number read and written back ("1.50" gives "1.5"); blank when it is not a number.
QString NormalNumber(const QString& text);
// The editor mask for a field's edit mask ("9999/99/99;1; "): digits optional where the field's mask makes them
// optional, every other character kept as it stands. Empty for an empty mask.
QString InputMask(const QString& editMask);
// True when an edited text holds nothing but what its mask put there (separators and blanks).
bool HoldsOnlyLiterals(const QString& text);
bool IsTextType(dataset::FieldType type);
bool IsNumberType(dataset::FieldType type);
// The number types the advanced and body tabs compare without quotes.
bool IsPlainNumberType(dataset::FieldType type);

// "expression alias" items: an item written "alias=expression" becomes "expression alias".
QString NormalSelectList(const QString& selectList);
// True when the word stands alone in the text (between start, end, CR, LF, blank or comma).
bool ContainsWord(const QString& text, const QString& word);
// The expression the general tab compares for a field; offered is false when the field is not offered.
QString GeneralExpression(const QString& fieldName, const QString& table, const QString& selectList, bool* offered);

// The general grid's condition: one clause per complete row, each row's logic word joining it to the next.
QString GeneralCondition(const TRecordInfoList& records, const QList<TQBERow>& rows, const QStringList& operatorLines,
                         const TQBEDates& dates);

// What the advanced and body tabs know of the field chosen in their field box.
struct TQBEFieldChoice {
    QString FieldName;
    // The second token of the item: the field name or its select-list expression.
    QString Expression;
    dataset::FieldType DataType = dataset::FieldType::String;
};
// The term "(field operator value)" of the advanced and body tabs; operatorIndex is the position in their
// operator box (0 "=" … 8 "contains"). Blank when the value is blank, or not a number for a number field.
QString AdvancedTerm(const TQBEFieldChoice& field, int operatorIndex, const QString& value, const QString& table,
                     const QString& selectList);
// The memo line that adds the term: the term alone on the first line, "  AND term" after.
QString MemoLine(bool firstLine, const QString& logic, const QString& term);

struct TQBEBodyFilter {
    QString HeadTable, BodyTable, HeadKeys, BodyKeys, BodyJoins, Database;
};
// The head condition, with the body condition as a count of matching body rows when there is one.
QString CombinedCondition(const QString& headCondition, const QString& bodyCondition, const TQBEBodyFilter& body);

struct TQBESortItem {
    QString Line; // the sort list's line: padded caption, TAB, expression
    bool Descending = false;
};
// "T.F1 asc,T.F2 desc": a field the select list does not name is taken from the head table.
QString OrderList(const QList<TQBESortItem>& items, const QString& headTable, const QString& selectList);

// The saved forms of the tabs (VCONDITION).
struct TQBEScheme {
    int Page = 0; // 0 general, 1 advanced, 2 body
    QString RowLimit;
    QList<TQBERow> Rows;
    QString HeadCondition;
    QList<TQBESortItem> Sort;
    bool BodyOn = false;
    QString BodyCondition;
};
QString SchemeText(const TQBEScheme& scheme);
// Reads a saved text back; page tells which form it has.
TQBEScheme ParseScheme(const QString& text, int page);

} // namespace qbe
} // namespace qrv
