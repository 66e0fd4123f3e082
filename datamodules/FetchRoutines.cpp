#include "datamodules/KnlBase.h"
#include "datamodules/WaitCursor.h"

#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DisabledControls.h"
#include "runtime/FailureReport.h"

#include <QPointer>

#include <functional>

#include <utility>

namespace qrv {

namespace {

// Takes a data source's state-change handler away for a scope: a fetch passes through states the form must not
// react to (it would repaint and re-enable its commands for each).
class QuietStateChange {
public:
    explicit QuietStateChange(dataset::DataSource* source) : source_(source)
    {
        if (source_)
            saved_ = std::exchange(source_->OnStateChange, nullptr);
    }
    ~QuietStateChange()
    {
        if (source_)
            source_->OnStateChange = std::move(saved_);
    }
    QuietStateChange(const QuietStateChange&) = delete;
    QuietStateChange& operator=(const QuietStateChange&) = delete;

private:
    QPointer<dataset::DataSource> source_;
    std::function<void(dataset::DataSource&)> saved_;
};

} // namespace

void ReopenWithCondition(dataset::ClientDataSet& dataSet, const QString& condition, const QString& argument)
{
    try {
        dataSet.Close();
        const QString where = condition.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0 ? QString() : condition;
        WaitCursor wait;
        dataSet.DataRequest(VarArrayOf({where, argument}));
        dataSet.Open();
    } catch (const SilentAbort&) {
        // Whoever refused has told the user already.
    } catch (const std::exception& e) {
        LogAndReport(QStringLiteral("knlBase-103"), e);
    }
}

void GoToEnd(dataset::ClientDataSet& dataSet)
{
    if (dataSet.Eof())
        dataSet.GetNextPacket();
    else
        dataSet.Last();
}

void FetchMoreOnDemand(dataset::ClientDataSet& dataSet, dataset::DataSource* dataSource)
{
    if (!dataSet.Eof() || dataSet.State() != dataset::DataSetState::Browse)
        return;
    // The handler comes back only after the controls have had their refresh.
    QuietStateChange noStateChange(dataSource);
    dataset::DisabledControls quiet(dataSet);
    dataSet.GetNextPacket();
}

} // namespace qrv
