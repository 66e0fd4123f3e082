/*
 * Calendar dialog opened on a given day, or on today when that day is invalid. Enter, a double
 * click or OK stores the selected date and accepts, while Today only moves the selection. ParseDay
 * reads a typed day without using the dialog.
 */
#include "platform/workcenter/DatePicker.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv::workcenter {

DatePicker::DatePicker(QDate start, QWidget* parent) : QDialog(parent), calendar_(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("ShowInputDay"));
    setWindowTitle(QStringLiteral("选择日期"));

    calendar_->setObjectName(QStringLiteral("calendar"));
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setGridVisible(true);
    calendar_->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    // activated: Enter or a double click on a day.
    connect(calendar_, &QCalendarWidget::activated, this, &DatePicker::take);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setAutoDefault(false);
    QPushButton* today = buttons->addButton(QStringLiteral("今天"), QDialogButtonBox::ResetRole);
    today->setObjectName(QStringLiteral("btnToday"));
    today->setAutoDefault(false);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &DatePicker::take);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(today, &QPushButton::clicked, this, [this] { calendar_->setSelectedDate(QDate::currentDate()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_, 1);
    layout->addWidget(buttons);
    calendar_->setFocus();
}

int DatePicker::Execute()
{
    return exec() == QDialog::Accepted ? dialogs::mrOk : dialogs::mrCancel;
}

QDate DatePicker::ParseDay(const QString& text)
{
    QString digits;
    // Separators are dropped, not checked for position, so yyyy/MM/dd, yyyy-MM-dd and yyyyMMdd all
    // reduce to the same eight digits. Any other character, full-width digits included, gives an
    // invalid date.
    for (QChar c : text.trimmed()) {
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
        else if (c != QLatin1Char('/') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return {};
    }
    // Exactly eight digits are required, so a month or day written without its leading zero gives
    // an invalid date. fromString also refuses a day that does not exist in its month.
    if (digits.size() != 8)
        return {};
    return QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
}

void DatePicker::take()
{
    chosen_ = calendar_->selectedDate();
    accept();
}

} // namespace qrv::workcenter
