#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qrv {

namespace dataset {
class ClientDataSet;
}

// What a document window asks of its query-by-example dialog: the fields to offer, the row limit, and the
// condition and order the user composed (or a saved scheme gave).
class TQueryByExample {
public:
    virtual ~TQueryByExample() = default;

    virtual void SetHeadSource(dataset::ClientDataSet* head, const QString& table, bool hideRowLimit,
                               const QString& selectList, const QString& keys) = 0;
    virtual void SetBodySource(dataset::ClientDataSet* body, const QString& table, const QString& joins,
                               const QString& selectList, const QString& keys) = 0;
    virtual void SetDefaultRowLimit(int rows) = 0;
    virtual int GetRowLimit() const = 0;
    // Shows the dialog; false unless the user confirmed.
    virtual bool ShowQuery(QString& condition, QString& order) = 0;
    // The condition and order of what the dialog holds, without showing it.
    virtual bool GetCondition(QString& condition, QString& order) = 0;
    // Puts a saved scheme (its tab and text) into the dialog.
    virtual void LoadScheme(int page, const QString& text) = 0;
    // Called after the saved schemes changed, so the window can rebuild its scheme menu.
    std::function<void()> OnSchemesChanged;
    // The old and new name of a scheme renamed in the dialog.
    std::function<void(const QString&, const QString&)> OnSchemeRenamed;
};

// Makes the query dialog of a window (its owner); installed by the query layer at library start-up, since the
// forms may not reach that layer themselves. Without it the query command reports that it is not installed.
using TQueryByExampleFactory = std::function<TQueryByExample*(QWidget* owner)>;
TQueryByExampleFactory& QueryByExampleFactory();

} // namespace qrv
