#pragma once

namespace qrv::dataset {

// What a dataset tells its data sources and, through them, its data links.
enum class DataEvent {
    UpdateState,     // the state changed (opened, closed, edit, insert, browse)
    DataSetChange,   // the rows shown changed
    DataSetScroll,   // the current record moved
    RecordChange,    // the current record's values changed as a whole
    FieldChange,     // one field of the current record changed
    LayoutChange,    // fields were added, moved, shown, hidden or relabelled
    UpdateRecord,    // controls must write their pending text before a post
    CheckBrowseMode, // controls must finish their edit
    FocusControl,    // the control of a field must take the focus
    // One row of those shown changed; info is its position among them (0-based). A link that
    // does not follow rows one by one hears DataSetChange instead.
    RowInserted,  // a row appeared at info (an insert or append started)
    RowRemoved,   // the row at info went away (deleted, or its insert cancelled)
    RowChanged,   // the row at info was posted or its edit cancelled, and stayed in place
    RowsAppended  // rows were added at the end from info on (the next packet arrived)
};

} // namespace qrv::dataset
