/*
 * Runs a find-in-grid dialog. TqvSearchDialog holds the options and hooks, and Execute builds a
 * TfrmSearchDlg, fills it from those options and shows it modally. Each Next click goes through
 * btnNextClick, which checks the text and the dataset. SearchStep then walks the grid's dataset
 * record by record, comparing the searched text with what the grid shows in the chosen column. The
 * form pointer is held only while Execute runs, and the typed text is copied back to the component
 * when the form closes. When UserIntl is set, its font, messages and captions replace the built-in
 * ones.
 */
#include "query/QvSearch.h"

#include "controls/FDBGrid.h"
#include "forms/CommandRunner.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/ControlTypeDelegate.h"
#include "platform/widgets/DataSetTableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace qrv {

namespace {

using dataset::ClientDataSet;
using dataset::Field;

// Keeps the dataset's field order, because SearchStep takes a field's position in this list as its
// grid column.
QList<Field*> visibleFields(const ClientDataSet& dataSet)
{
    QList<Field*> fields;
    for (Field* field : dataSet.Fields())
        if (field->Visible())
            fields << field;
    return fields;
}

// One message with a single OK button, shown through the current presenter; the presenter's answer
// is returned unchanged.
int showBox(const QString& caption, const QString& text, dialogs::MessageKind kind)
{
    dialogs::MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.kind = kind;
    request.buttons = {dialogs::StandardButton(dialogs::mrOk)};
    return dialogs::DialogPresenter::Current().ShowMessage(request);
}

// Only trailing white space is cut and leading blanks stay, so "  ab " becomes "  ab".
QString withoutTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

QString ESearchError::ClassName() const
{
    return QStringLiteral("ESearchError");
}

// The message and caption structs start with their built-in English defaults; only the font is set
// here, at point size 9.
TQvUserIntl::TQvUserIntl(QObject* owner) : QObject(owner), DialogFont(QStringLiteral("MS Sans Serif"), 9) {}

// Copies values only, so this object keeps its own QObject owner.
void TQvUserIntl::Assign(const TQvUserIntl& source)
{
    DialogFont = source.DialogFont;
    UserMessages = source.UserMessages;
    UserDialogInfo = source.UserDialogInfo;
}

// Works on the dataset's current record. A missing model or a column with no field gives an empty
// text.
QString GridCellText(const TFDBGrid& grid, int column)
{
    const DataSetTableModel* model = grid.Model();
    const Field* field = model ? model->FieldAt(column) : nullptr;
    if (!field)
        return QString();
    // A check-box cell shows a picture, no text.
    if (model->ControlTypeAt(column).kind == dataset::ControlTypeEntry::Kind::CheckBox)
        return QString();
    // A column edited through a combo box shows the item's text for the stored value.
    if (const auto* delegate = qobject_cast<const ControlTypeDelegate*>(grid.itemDelegate())) {
        // Compared against each combo item's value. The first equal pair gives the shown text, and
        // with no match the field's display text is used.
        const QString stored = field->Text();
        for (const auto& [display, value] : delegate->ComboItems(model->index(0, column), &grid))
            if (value == stored)
                return display;
    }
    return field->DisplayText();
}

TqvSearchDialog::TqvSearchDialog(QObject* owner) : QObject(owner) {}

TqvSearchDialog::~TqvSearchDialog() = default;

const TQvUserMessages& TqvSearchDialog::Messages() const
{
    // UserIntl is a guarded pointer, so once that object is deleted the component's own messages
    // are used again.
    return UserIntl ? UserIntl->UserMessages : messages_;
}

ClientDataSet& TqvSearchDialog::CheckedDataSet() const
{
    // The grid is also a guarded pointer, so a deleted grid counts as having no dataset.
    ClientDataSet* dataSet = SearchGrid ? SearchGrid->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        throw ESearchError(Messages().InactiveDataSet);
    return *dataSet;
}

bool TqvSearchDialog::Execute()
{
    // Called only for its throw: without an open dataset, Execute raises before any form is made.
    CheckedDataSet();
    // The form goes with the run, whatever ends it.
    std::unique_ptr<TfrmSearchDlg> form(CreateForm<TfrmSearchDlg>(*this));
    dialog_ = form.get();
    // Forget is declared after form, so it is destroyed first. dialog_ is cleared on every exit,
    // including an exception from ShowModal, before the form itself is deleted.
    struct Forget {
        TqvSearchDialog* self;
        ~Forget() { self->dialog_ = nullptr; }
    } forget{this};
    form->Fill();
    const int result = form->ShowModal();
    // Kept whichever button closed the form, so even a cancelled run offers the text again next
    // time.
    searchText_ = form->SearchText();
    return result == dialogs::mrOk;
}

// The grid layout puts the text row on top, then options, the field list, and direction and origin
// side by side. The buttons sit in column 2 across rows 1 to 3. Object names match the member
// names.
TfrmSearchDlg::TfrmSearchDlg(TqvSearchDialog& search, QWidget* owner) : TForm(owner), search_(search)
{
    setObjectName(QStringLiteral("frmSearchDlg"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    SetCaption(QStringLiteral("Find text"));
    // Sets the object name and returns the widget as QWidget*, hence the static_casts back to each
    // control's type.
    const auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto* layout = new QGridLayout(this);
    lblText = static_cast<QLabel*>(named(new QLabel(QStringLiteral("&Text to find"), this), "lblText"));
    cbbText = static_cast<QComboBox*>(named(new QComboBox(this), "cbbText"));
    cbbText->setEditable(true);
    // NoInsert keeps typed texts out of the drop-down list.
    cbbText->setInsertPolicy(QComboBox::NoInsert);
    // Lets Enter and Escape typed in the editable combo act on the buttons; see eventFilter.
    cbbText->installEventFilter(this);
    lblText->setBuddy(cbbText);
    layout->addWidget(lblText, 0, 0);
    layout->addWidget(cbbText, 0, 1, 1, 2);

    grpOptions = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Options"), this), "grpOptions"));
    chkCase = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("&Case sentitive"), grpOptions), "chkCase"));
    chkWholeWords =
        static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("&Whole words only"), grpOptions), "chkWholeWords"));
    auto* options = new QVBoxLayout(grpOptions);
    options->addWidget(chkCase);
    options->addWidget(chkWholeWords);
    layout->addWidget(grpOptions, 1, 0, 1, 2);

    grpFields = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("&Search Field"), this), "grpFields"));
    cbbFields = static_cast<QComboBox*>(named(new QComboBox(grpFields), "cbbFields"));
    (new QVBoxLayout(grpFields))->addWidget(cbbFields);
    layout->addWidget(grpFields, 2, 0, 1, 2);

    grpDirection = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Direction"), this), "grpDirection"));
    rbForward =
        static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("Forwar&d"), grpDirection), "rbForward"));
    rbBackward =
        static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("&Backward"), grpDirection), "rbBackward"));
    auto* direction = new QVBoxLayout(grpDirection);
    direction->addWidget(rbForward);
    direction->addWidget(rbBackward);
    layout->addWidget(grpDirection, 3, 0);

    grpOrigin = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Origin"), this), "grpOrigin"));
    rbCursor =
        static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("&From cursor"), grpOrigin), "rbCursor"));
    rbBeginning = static_cast<QRadioButton*>(
        named(new QRadioButton(QStringLiteral("From b&eginning"), grpOrigin), "rbBeginning"));
    auto* origin = new QVBoxLayout(grpOrigin);
    origin->addWidget(rbCursor);
    origin->addWidget(rbBeginning);
    layout->addWidget(grpOrigin, 3, 1);

    btnNext = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("&Next"), this), "btnNext"));
    btnNext->setDefault(true);
    btnClose = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Cl&ose"), this), "btnClose"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnNext);
    buttons->addWidget(btnClose);
    buttons->addStretch();
    layout->addLayout(buttons, 1, 2, 3, 1);

    // Next runs under a named command through RunCommand, while Close only sets the modal result
    // to cancel, so Execute answers false.
    connect(btnNext, &QPushButton::clicked, this,
            [this] { RunCommand(QStringLiteral("frmSearchDlg.btnNext"), [this] { btnNextClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(dialogs::mrCancel); });
    // activated is emitted only on a user choice, not by setCurrentIndex in Fill or SelectLabel,
    // so those never call OnSelectField.
    connect(cbbFields, &QComboBox::activated, this, &TfrmSearchDlg::fieldChosen);
}

void TfrmSearchDlg::Fill()
{
    cbbText->setEditText(search_.SearchText());
    SetCaption(search_.Caption);
    chkCase->setChecked(search_.CaseSensitive);
    chkWholeWords->setChecked(search_.WholeWordsOnly);
    (search_.Direction == TSearchDirection::sdBackward ? rbBackward : rbForward)->setChecked(true);
    (search_.Origin == TSearchOrigin::soFromBeginning ? rbBeginning : rbCursor)->setChecked(true);
    // Each entry is "label TAB field name", so sorting orders by display label, with ties broken
    // by field name; sfSortByFieldNo keeps the dataset order.
    QStringList entries;
    if (ClientDataSet* dataSet = search_.SearchGrid ? search_.SearchGrid->DataSet() : nullptr)
        for (const Field* field : visibleFields(*dataSet))
            entries << field->DisplayLabel() + QLatin1Char('\t') + field->FieldName();
    if (search_.SortFields == TSearchSortFields::sfSortByFieldName)
        std::sort(entries.begin(), entries.end());
    cbbFields->clear();
    // Rebuilt in the same order as the combo items, so an item's index also picks its field name.
    FieldNames.clear();
    for (const QString& entry : entries) {
        cbbFields->addItem(entry.section(QLatin1Char('\t'), 0, 0));
        FieldNames << entry.section(QLatin1Char('\t'), 1);
    }
    // With no visible fields nothing is selected, and SearchStep then looks up an empty field
    // name.
    cbbFields->setCurrentIndex(entries.isEmpty() ? -1 : 0);
}

bool TfrmSearchDlg::SelectLabel(const QString& displayLabel)
{
    // When the label is not found, the selection is left as it was.
    const int index = cbbFields->findText(displayLabel, Qt::MatchExactly);
    if (index >= 0)
        cbbFields->setCurrentIndex(index);
    return index >= 0;
}

QString TfrmSearchDlg::SearchText() const
{
    return cbbText->currentText();
}

void TfrmSearchDlg::DoShow()
{
    // User texts are applied before OnInitDialog runs, so the hook sees them and can still change
    // them.
    TForm::DoShow();
    applyUserIntl();
    if (search_.OnInitDialog)
        search_.OnInitDialog(*this);
}

// Without UserIntl only the list's row height is set, e.g. a 13 px font line gives 15 px items.
void TfrmSearchDlg::applyUserIntl()
{
    if (const TQvUserIntl* intl = search_.UserIntl) {
        setFont(intl->DialogFont);
        const TQvUserDialogInfo& info = intl->UserDialogInfo;
        btnClose->setText(info.BtnClose);
        btnNext->setText(info.BtnNext);
        chkCase->setText(info.ChkCaseSentitive);
        chkWholeWords->setText(info.ChkWholeWords);
        grpDirection->setTitle(info.GrpDirection);
        grpFields->setTitle(info.GrpFields);
        grpOptions->setTitle(info.GrpOptions);
        grpOrigin->setTitle(info.GrpOrigin);
        lblText->setText(info.LblSearchText);
        rbBackward->setText(info.RbBackward);
        rbForward->setText(info.RbForward);
        rbBeginning->setText(info.RbFromBeginning);
        rbCursor->setText(info.RbFromCursor);
    }
    // Room for one line of the field list's font.
    if (QAbstractItemView* view = cbbFields->view())
        view->setStyleSheet(QStringLiteral("QAbstractItemView::item { height: %1px; }")
                                .arg(QFontMetrics(cbbFields->font()).height() + 2));
}

void TfrmSearchDlg::fieldChosen(int index)
{
    // The hook gets the chosen item's field name and its shown label; indexes outside FieldNames
    // are ignored.
    if (!search_.OnSelectField || index < 0 || index >= FieldNames.size())
        return;
    RunCommand(QStringLiteral("frmSearchDlg.cbbFields"),
               [&] { search_.OnSelectField(*this, FieldNames.at(index), cbbFields->itemText(index)); });
}

bool TfrmSearchDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in cbbText are taken. Returning true keeps the combo from handling Enter or
    // Escape itself.
    if (watched == cbbText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnNext->click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            btnClose->click();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

// BeforeSearch may set found, but the value is overwritten by the search. When ShowMessages is
// false a blank text is searched anyway: contains("") matches any cell, and whole-word mode
// matches empty cells.
void TfrmSearchDlg::btnNextClick()
{
    bool found = false;
    if (search_.BeforeSearch)
        search_.BeforeSearch(*this, found);
    if (search_.ShowMessages && SearchText().isEmpty()) {
        showBox(windowTitle(), search_.Messages().SearchedTextBlank, dialogs::MessageKind::Error);
        cbbText->setFocus();
        return;
    }
    // Raises ESearchError if the dataset was closed while the dialog was open.
    search_.CheckedDataSet();
    // A from-beginning pass switches the origin to the cursor, so the next click continues after
    // the match. On a hit the method returns without calling AfterSearch; a miss falls through to
    // a step from the restored cursor.
    if (rbBeginning->isChecked()) {
        found = SearchStep(true);
        rbCursor->setChecked(true);
        if (found)
            return;
    }
    found = SearchStep(false);
    if (search_.AfterSearch)
        search_.AfterSearch(*this, found);
    if (!found && search_.ShowMessages)
        showBox(windowTitle(),
                QString(search_.Messages().SearchedTextNotFound).replace(QLatin1String("%s"), SearchText()),
                dialogs::MessageKind::Information);
}

// Case-insensitive mode upper-cases both sides in the default locale. Whole-words mode needs the
// trimmed cell to equal the text, e.g. "Smith" matches "Smith  " but not "John Smith".
bool TfrmSearchDlg::SearchStep(bool fromBeginning)
{
    ClientDataSet& dataSet = search_.CheckedDataSet();
    // value() answers an empty name for index -1.
    const QString fieldName = FieldNames.value(cbbFields->currentIndex());
    const bool backward = rbBackward->isChecked();
    const bool caseSensitive = chkCase->isChecked();
    const bool whole = chkWholeWords->isChecked();
    const QLocale locale;
    const QString text = caseSensitive ? SearchText() : locale.toUpper(SearchText());
    const TFDBGrid* grid = search_.SearchGrid;

    // Any pending edit is settled before the cursor moves. DisableControls stops the grid
    // following every step, and Finish enables it again.
    dataSet.CheckBrowseMode();
    dataSet.DisableControls();
    dataset::Bookmark mark = dataSet.GetBookmark();
    // Whatever ends the walk, the grid shows the record it was on unless a match was found.
    bool found = false;
    // Finish runs on return and on exception. After a miss it goes back to the bookmark, while a
    // hit leaves the cursor on the match. Errors while going back are swallowed so the bookmark is
    // still freed and controls are enabled.
    struct Finish {
        ClientDataSet& dataSet;
        dataset::Bookmark& mark;
        const bool& found;
        ~Finish()
        {
            try {
                if (!found && dataSet.BookmarkValid(mark))
                    dataSet.GotoBookmark(mark);
            } catch (const std::exception&) {
            }
            dataSet.FreeBookmark(mark);
            dataSet.EnableControls();
        }
    } finish{dataSet, mark, found};

    // Starting from the cursor moves one record first, so the current record, such as the last
    // match, is not found again.
    if (fromBeginning)
        backward ? dataSet.Last() : dataSet.First();
    else
        backward ? dataSet.Prior() : dataSet.Next();
    // -1 when the field is not visible or not found, and then every cell reads as empty and
    // nothing matches.
    const int column = int(visibleFields(dataSet).indexOf(dataSet.FindField(fieldName)));
    // An empty dataset, or a first step past the end, ends the walk at once with no match.
    while (!(backward ? dataSet.Bof() : dataSet.Eof())) {
        QString cell = withoutTrailingBlanks(grid && column >= 0 ? GridCellText(*grid, column) : QString());
        if (!caseSensitive)
            cell = locale.toUpper(cell);
        if (whole ? cell == text : cell.contains(text)) {
            found = true;
            break;
        }
        backward ? dataSet.Prior() : dataSet.Next();
    }
    return found;
}

} // namespace qrv
