#pragma once

#include "forms/Form.h"
#include "platform/automation/Exceptions.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qrv {

namespace dataset {
class ClientDataSet;
}
class TFDBGrid;
class TfrmSearchDlg;

enum class TSearchDirection { sdForward, sdBackward };
enum class TSearchSortFields { sfSortByFieldName, sfSortByFieldNo };
enum class TSearchOrigin { soFromCursor, soFromBeginning };

// The search could not run: the grid shows no open dataset.
class ESearchError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// The texts a search reports to the user.
struct TQvUserMessages {
    QString InactiveDataSet = QStringLiteral("DataSource does not reference an active DataSet");
    QString SearchedTextBlank = QStringLiteral("The search string cannot be blank.");
    // "%s" stands for the searched text.
    QString SearchedTextNotFound = QStringLiteral("Search string \"%s\" not found");
};

// The captions of the search dialog's controls.
struct TQvUserDialogInfo {
    QString BtnClose = QStringLiteral("Cl&ose");
    QString BtnNext = QStringLiteral("&Next");
    QString ChkCaseSentitive = QStringLiteral("&Case sentitive");
    QString ChkWholeWords = QStringLiteral("&Whole words only");
    QString GrpDirection = QStringLiteral("Direction");
    QString GrpFields = QStringLiteral("&Search Field");
    QString GrpOptions = QStringLiteral("Options");
    QString GrpOrigin = QStringLiteral("Origin");
    QString LblSearchText = QStringLiteral("&Text to find");
    QString RbBackward = QStringLiteral("&Backward");
    QString RbForward = QStringLiteral("Forwar&d");
    QString RbFromBeginning = QStringLiteral("From b&eginning");
    QString RbFromCursor = QStringLiteral("&From cursor");
};

// The font and texts of a search dialog in the user's language.
class TQvUserIntl : public QObject {
    Q_OBJECT
public:
    explicit TQvUserIntl(QObject* owner = nullptr);

    QFont DialogFont;
    TQvUserMessages UserMessages;
    TQvUserDialogInfo UserDialogInfo;

    void Assign(const TQvUserIntl& source);
};

// Finds a text in one column of a grid, walking the records the grid's dataset already holds.
class TqvSearchDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(bool CaseSensitive MEMBER CaseSensitive)
    Q_PROPERTY(bool ShowMessages MEMBER ShowMessages)
    Q_PROPERTY(bool WholeWordsOnly MEMBER WholeWordsOnly)

public:
    explicit TqvSearchDialog(QObject* owner = nullptr);
    ~TqvSearchDialog() override;

    QString Caption = QStringLiteral("Search text");
    bool CaseSensitive = false;
    TSearchDirection Direction = TSearchDirection::sdForward;
    QPointer<TFDBGrid> SearchGrid;
    bool ShowMessages = true;
    TSearchSortFields SortFields = TSearchSortFields::sfSortByFieldName;
    TSearchOrigin Origin = TSearchOrigin::soFromCursor;
    QPointer<TQvUserIntl> UserIntl;
    bool WholeWordsOnly = false;

    using TSearchEvent = std::function<void(TfrmSearchDlg& dialog, bool& found)>;
    TSearchEvent AfterSearch;
    TSearchEvent BeforeSearch;
    std::function<void(TfrmSearchDlg& dialog)> OnInitDialog;
    std::function<void(TfrmSearchDlg& dialog, const QString& fieldName, const QString& displayLabel)> OnSelectField;

    // Shows the dialog modally; answers whether it closed with OK. Raises ESearchError without an open dataset.
    bool Execute();
    // The text of the last search, offered again the next time.
    QString SearchText() const { return searchText_; }
    void SetSearchText(const QString& text) { searchText_ = text; }
    // The dialog while it is open.
    TfrmSearchDlg* Dialog() const { return dialog_; }

    // The messages in use: the user texts when assigned, else the component's own.
    const TQvUserMessages& Messages() const;
    // The grid's open dataset; raises ESearchError when there is none.
    dataset::ClientDataSet& CheckedDataSet() const;

private:
    QString searchText_;
    TQvUserMessages messages_;
    TfrmSearchDlg* dialog_ = nullptr;
};

// The modal dialog of a search: text, column, options, direction and origin; "next" steps to the next match.
class TfrmSearchDlg : public TForm {
    Q_OBJECT
public:
    explicit TfrmSearchDlg(TqvSearchDialog& search, QWidget* owner = nullptr);

    QLabel* lblText;
    QComboBox* cbbText;
    QGroupBox *grpOptions, *grpFields, *grpDirection, *grpOrigin;
    QCheckBox *chkCase, *chkWholeWords;
    QComboBox* cbbFields;
    QRadioButton *rbForward, *rbBackward, *rbCursor, *rbBeginning;
    QPushButton *btnNext, *btnClose;
    // The field names behind the items of cbbFields.
    QStringList FieldNames;

    // Fills the controls from the search component's properties and the grid's visible fields.
    void Fill();
    // Selects the column of that display label; answers whether there is one.
    bool SelectLabel(const QString& displayLabel);
    QString SearchText() const;

    void btnNextClick();
    // One step over the dataset from the cursor or from the first (last when backward) record.
    bool SearchStep(bool fromBeginning);

protected:
    void DoShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyUserIntl();
    void fieldChosen(int index);

    TqvSearchDialog& search_;
};

// What the grid shows in that column for the current record, as the user reads it.
QString GridCellText(const TFDBGrid& grid, int column);

} // namespace qrv
