#pragma once

#include "platform/Export.h"
#include "platform/dataset/DataEvent.h"
#include "platform/dataset/DataSetTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace qrv::dataset {

class ClientDataSet;
class DataLink;
class Field;

// Connects a dataset to the controls that show it (through data links). A disabled data source
// tells its links nothing and shows them an inactive dataset.
class QRV_EXPORT DataSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool AutoEdit READ AutoEdit WRITE SetAutoEdit)

public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    ClientDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(ClientDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Whether a control may put a browsing dataset into edit when the user types.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    // The dataset's state as the links see it: inactive when disabled or without a dataset.
    DataSetState State() const { return state_; }
    // Puts a browsing dataset into edit when AutoEdit allows it.
    void Edit();
    QList<DataLink*> DataLinks() const { return links_; }

    // Field is the changed field, or null when the record or the rows changed as a whole.
    std::function<void(DataSource& sender, Field* field)> OnDataChange;
    std::function<void(DataSource& sender)> OnStateChange;
    std::function<void(DataSource& sender)> OnUpdateData;

private:
    friend class ClientDataSet;
    friend class DataLink;
    void dataEvent(DataEvent event, Field* field, int info);
    void updateState();
    void addLink(DataLink* link);
    void removeLink(DataLink* link);
    void datasetDestroyed();

    QPointer<ClientDataSet> dataSet_;
    bool enabled_ = true;
    bool autoEdit_ = true;
    DataSetState state_ = DataSetState::Inactive;
    QList<DataLink*> links_;
};

} // namespace qrv::dataset
