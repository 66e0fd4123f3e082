#pragma once

#include "platform/Export.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QDate>
#include <QDialog>

class QCalendarWidget;

namespace qrv::workcenter {

// A month calendar; OK, Enter or a double click on a day takes the selected date.
class QRV_EXPORT DatePicker : public QDialog, public dialogs::ModalWindow {
    Q_OBJECT
public:
    explicit DatePicker(QDate start, QWidget* parent = nullptr);

    QString WindowName() const override { return QStringLiteral("ShowInputDay"); }
    int Execute() override;

    QCalendarWidget* Calendar() const { return calendar_; }
    QDate ChosenDate() const { return chosen_; }

    // The date of a "YYYYMMDD" text (separators between the parts are allowed); invalid when the
    // text names no date.
    static QDate ParseDay(const QString& text);

private:
    void take();

    QCalendarWidget* calendar_;
    QDate chosen_;
};

} // namespace qrv::workcenter
