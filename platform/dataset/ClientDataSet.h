#pragma once

#include "platform/Export.h"
#include "platform/dataset/Bookmark.h"
#include "platform/dataset/DataEvent.h"
#include "platform/dataset/DataSetEvents.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/DataStore.h"
#include "platform/dataset/Delta.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldNameIndex.h"
#include "platform/dataset/IndexDefs.h"
#include "platform/dataset/RowOrder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace qrv::dataset {

class DataSetField;
class DataSource;
class Provider;
class RemoteServer;

// A client dataset: rows fetched from a provider in packets, browsed and edited in memory with
// a change log, and sent back in one apply. A dataset bound to a DataSetField of another shows
// the nested rows of that dataset's current record; a clone shares another dataset's rows.
// The objectName is the component name (cdsMain), by which messages and named properties
// address it.
class QRV_EXPORT ClientDataSet : public QObject, public DataSetEvents {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString ProviderName READ ProviderName WRITE SetProviderName)
    Q_PROPERTY(int PacketRecords READ PacketRecords WRITE SetPacketRecords)
    Q_PROPERTY(bool FetchOnDemand READ FetchOnDemand WRITE SetFetchOnDemand)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
    Q_PROPERTY(QString IndexName READ IndexName WRITE SetIndexName)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool AutoCalcFields READ AutoCalcFields WRITE SetAutoCalcFields)
    Q_PROPERTY(int RecordCount READ RecordCount)
    Q_PROPERTY(int RecNo READ RecNo WRITE SetRecNo)
    Q_PROPERTY(int ChangeCount READ ChangeCount)
    Q_PROPERTY(qrv::dataset::DataSetState State READ State)
    Q_PROPERTY(QStringList ControlType READ ControlType WRITE SetControlType)

public:
    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    // Where the rows come from: the provider of that name on the remote server.
    dataset::RemoteServer* RemoteServer() const { return remoteServer_; }
    void SetRemoteServer(dataset::RemoteServer* server);
    QString ProviderName() const { return providerName_; }
    void SetProviderName(const QString& name);
    // Rows per packet: -1 all at once, 0 metadata only, n rows per packet.
    int PacketRecords() const { return packetRecords_; }
    void SetPacketRecords(int count) { packetRecords_ = count; }
    // Whether moving past the last fetched row fetches the next packet by itself.
    bool FetchOnDemand() const { return fetchOnDemand_; }
    void SetFetchOnDemand(bool on) { fetchOnDemand_ = on; }
    // Binds the dataset to the nested rows of another dataset's field (the dataset must be closed).
    dataset::DataSetField* DataSetField() const { return dataSetField_; }
    void SetDataSetField(dataset::DataSetField* field);
    bool IsClone() const { return isClone_; }

    bool Active() const { return state_ != DataSetState::Inactive; }
    void SetActive(bool active);
    void Open();
    void Close();
    DataSetState State() const { return state_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool CanModify() const { return !readOnly_; }
    bool AutoCalcFields() const { return autoCalcFields_; }
    void SetAutoCalcFields(bool on) { autoCalcFields_ = on; }
    // How grids and editors show some fields, one entry a line (ControlType.h reads them).
    QStringList ControlType() const { return controlType_; }
    void SetControlType(const QStringList& entries) { controlType_ = entries; }
    // Opens an empty dataset with the declared fields as columns, with no provider behind it.
    void CreateDataSet();

    const QList<Field*>& Fields() const { return fields_; }
    int FieldCount() const { return int(fields_.size()); }
    // Names compare without regard to case; FieldByName raises when there is none.
    Field* FindField(const QString& name) const;
    Field* FieldByName(const QString& name) const;
    QVariant FieldValue(const QString& name) const;
    void SetFieldValue(const QString& name, const QVariant& value);
    // The field a component name such as "cdsMainTC005" stands for among the datasets owned by
    // `owner`: a dataset's name followed by one of its field names.
    static Field* FindFieldComponent(const QObject* owner, const QString& componentName);

    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to distance records and answers how many it moved (negative backwards).
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    // 1-based position of the current record in the current order; -1 when inserting or empty.
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const;

    Bookmark GetBookmark() const;
    void GotoBookmark(const Bookmark& bookmark);
    bool BookmarkValid(const Bookmark& bookmark) const;
    int CompareBookmarks(const Bookmark& a, const Bookmark& b) const;
    void FreeBookmark(Bookmark& bookmark) { bookmark = Bookmark(); }
    // keyFields are names separated by ";", keyValues one value or a list of one per field.
    bool Locate(const QString& keyFields, const QVariant& keyValues, LocateOptions options = {});
    // The result field(s) of the first matching record, without moving; Null when none matches.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values);
    bool Modified() const { return modified_; }
    // Posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // Lets the controls write what they hold into the fields.
    void UpdateRecord();

    // Nested; while disabled the data sources hear nothing, and the last EnableControls sends
    // one refresh. The dataset's own events still fire.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // The order: field names separated by ";" (ascending), or a named index. Setting one
    // clears the other; the current record stays current.
    QString IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const QString& names);
    QString IndexName() const { return indexName_; }
    void SetIndexName(const QString& name);
    dataset::IndexDefs& IndexDefs() { return indexDefs_; }
    const dataset::IndexDefs& IndexDefs() const { return indexDefs_; }
    void AddIndex(const QString& name, const QString& fields, IndexOptions options = {},
                  const QString& descFields = QString(), const QString& caseInsFields = QString());
    void DeleteIndex(const QString& name);

    // Shares the rows (and change log) of source with a cursor of its own. reset: start with no
    // order of source's; keepSettings: keep this dataset's own order settings.
    void CloneCursor(ClientDataSet* source, bool reset, bool keepSettings = false);

    // Steps in the change log of the rows this dataset shares, nested rows included: each post
    // that changes a record, each insertion and each deletion is one step.
    int ChangeCount() const;
    dataset::UpdateStatus UpdateStatus() const;
    void CancelUpdates();
    void MergeChangeLog();
    bool UndoLastChange(bool followChange);
    // Takes back the pending change of the current record.
    void RevertRecord();
    // The pending changes as they would be sent.
    Delta DeltaPacket() const;

    // Fetches the next packet; answers the number of rows added (0 at the end of the data).
    int GetNextPacket();
    // Whether the provider has rows this dataset has not fetched yet.
    bool MoreRows() const;
    QVariant DataRequest(const QVariant& data);
    // Sends every pending change of this dataset and its nested datasets in one call. Rows the
    // provider stored leave the change log; each refused row runs OnReconcileError (of the
    // nested dataset that shows it when that has one) and stays. Answers the refused rows.
    int ApplyUpdates(int maxErrors);

    // For data links: the records as shown (a record being inserted included), the index of the
    // current one, and a scope in which the fields read another one without moving the cursor.
    int ViewCount() const;
    int ViewIndex() const;
    class QRV_EXPORT RecordScope {
    public:
        RecordScope(const ClientDataSet& dataSet, int viewIndex);
        ~RecordScope();
        RecordScope(const RecordScope&) = delete;
        RecordScope& operator=(const RecordScope&) = delete;

    private:
        const ClientDataSet& dataSet_;
        struct Saved;
        std::unique_ptr<Saved> saved_;
    };

private:
    friend class Field;
    friend class dataset::DataSetField;
    friend class DataSource;
    friend class RecordScope;
    class Observer;

    struct ReadTarget {
        Row* row = nullptr;
        bool edit = false;
    };

    // fields
    void addField(Field* field);
    void removeField(Field* field);
    void moveField(Field* field, int index);
    void fieldLayoutChanged();
    QVariant fieldValue(const Field& field) const;
    QVariant fieldOldValue(const Field& field) const;
    void checkFieldWritable(const Field& field) const;
    void setFieldValue(Field& field, const QVariant& stored);
    void assignLookup(Field& field, const QVariant& value);
    void focusControl(Field& field);
    void masterFieldDestroyed(dataset::DataSetField* field);
    void bindFields();
    void unbindFields();
    ReadTarget readTarget() const;
    QVariant calcValue(const Field& field, const ReadTarget& target) const;
    void runCalcFields(const ReadTarget& target) const;
    QVariant lookupValue(const Field& field) const;

    // data sources
    void addDataSource(DataSource* source);
    void removeDataSource(DataSource* source);
    void dataEvent(DataEvent event, Field* field = nullptr, int info = 0);
    void setState(DataSetState state);

    // opening
    void openCursor();
    void openFromProvider();
    void openNested();
    void finishOpen(Row* start);
    // Events: the nested datasets close with their events (not while being destroyed).
    void closeCursor(bool events = true);
    void attachStore();
    void detachStore();
    Provider* provider() const;
    Provider* requireProvider() const;
    ClientDataSet* master() const;
    ClientDataSet* rootDataSet();
    RowTable* nestedTableFor(int nestedIndex) const;
    QList<ClientDataSet*> nestedDataSets() const;
    // Shows the nested rows of the master's current record from the first; events tells the
    // controls, userEvents runs AfterScroll.
    void followMaster(bool events, bool userEvents);
    void followNested(Row* before);
    bool foreignChange() const;

    // cursor
    const std::vector<Row*>& view() const;
    void syncPos();
    void setCurrent(Row* row);
    // Where the row stands in the view, tried first at and beside the cursor's place; -1 if absent.
    std::ptrdiff_t placeOf(const Row* row) const;
    int moveBy(int distance);
    void fetchAll();
    int fetchPacket();
    template <class Move> void scroll(Move&& move);
    void afterMove(Row* before);
    void checkActive() const;
    void rebuildOrder();
    void changeOrder(const QString& fieldNames, const QString& indexName);
    void abandonOpen();
    std::vector<SortKey> sortKeys() const;
    std::vector<int> keyColumns(const QString& names) const;
    Row* findRow(const QString& keyFields, const QVariant& keyValues, LocateOptions options);

    // editing
    void beginInsert(bool append);
    void checkParentState();
    void checkRequiredFields();
    void markMasterModified();
    void discardEdit();

    // store notifications
    void onRowInserted(RowTable& table, Row* row);
    void onRowRemoved(RowTable& table, Row* row, std::size_t index);
    void onRowChanged(RowTable& table, Row* row);
    void onRowsAppended(RowTable& table);
    void onStoreReset();

    // apply
    ClientDataSet* reconcileHandler(const std::vector<int>& path);

    dataset::RemoteServer* remoteServer_ = nullptr;
    QString providerName_;
    int packetRecords_ = -1;
    bool fetchOnDemand_ = true;
    bool readOnly_ = false;
    bool autoCalcFields_ = true;
    QStringList controlType_;
    QString indexFieldNames_;
    QString indexName_;
    dataset::IndexDefs indexDefs_;
    QPointer<dataset::DataSetField> dataSetField_;
    int nestedIndex_ = -1;
    QList<Field*> fields_;
    mutable FieldNameIndex fieldsByName_;
    QList<DataSource*> dataSources_;
    bool isClone_ = false;

    DataSetState state_ = DataSetState::Inactive;
    std::shared_ptr<DataStore> store_;
    std::shared_ptr<const Schema> schema_;
    RowTable* table_ = nullptr;
    std::unique_ptr<RowOrder> order_;
    std::vector<Row*> ordered_;
    Row* current_ = nullptr;
    int pos_ = -1;
    bool bof_ = true;
    bool eof_ = true;

    QVariantList editValues_;
    bool modified_ = false;
    std::unique_ptr<Row> pendingRow_;
    std::size_t insertIndex_ = 0;
    // Where the order put the row this cursor inserted last.
    std::size_t placedAt_ = 0;
    int insertViewPos_ = 0;
    quint64 editMark_ = 0;

    int calcCount_ = 0;
    mutable QVariantList calcValues_;
    mutable const void* calcKey_ = nullptr;
    mutable quint64 calcGeneration_ = 0;
    mutable bool calculating_ = false;
    quint64 generation_ = 1;
    mutable std::optional<ReadTarget> readOverride_;

    int disableCount_ = 0;
    DataSetState disableState_ = DataSetState::Inactive;

    std::unique_ptr<Observer> observer_;
};

} // namespace qrv::dataset
