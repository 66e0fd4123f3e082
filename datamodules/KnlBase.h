#pragma once

#include <QString>

namespace qrv {

namespace dataset {
class ClientDataSet;
class DataSource;
class Field;
} // namespace dataset

// Routines the data modules and their forms share over any client dataset. None keeps state between calls.

// Deletes the current record with everything nested under it (nested datasets are emptied first, their own
// nested rows before them). A nested dataset with allRecords loses all its rows; any other dataset only the
// current one. With detachEvents its delete and scroll handlers are out of the way for the duration and back
// afterwards, also when a delete fails (the failure goes on to the caller). Answers true.
bool DeleteWithChildren(dataset::ClientDataSet& dataSet, bool allRecords, bool detachEvents);

// Closes the dataset, hands the condition ("All" means none) and the argument (the order) to its provider and
// opens it again. A failure is logged under "knlBase-103", shown to the user and not raised further; the
// dataset stays closed then.
void ReopenWithCondition(dataset::ClientDataSet& dataSet, const QString& condition, const QString& argument);

// At the end of the fetched rows: fetches the next packet. Anywhere else: moves to the last record.
void GoToEnd(dataset::ClientDataSet& dataSet);

// Fetches the next packet when the browsing dataset stands at the end of its rows, with its controls quiet and
// the data source's state-change handler taken away until the fetch is over (also when it fails).
void FetchMoreOnDemand(dataset::ClientDataSet& dataSet, dataset::DataSource* dataSource);

// The first field of the dataset's section of a required-field list ("cdsMain:TC005;cdsBody1:TD003,TD004")
// that is empty or only blanks, skipping unknown, read-only, invisible, calculated and lookup fields; null when
// there is none or the list does not name the dataset.
dataset::Field* FindFirstEmptyRequired(const dataset::ClientDataSet& dataSet, const QString& requiredFields);

// The user's grid layout of a dataset (field order, display widths, number formats) in the file
// <layout folder>/<userId>/<fileName>.ugs, the layout folder being GridViewDataPath of the client configuration.
// A body index of 0 or more names the section of a body dataset "<index>_<name>"; -1 names it by the dataset.
// The user id and file name must be plain names: one that would lead out of the layout folder is refused
// (saving raises, loading reads only the shared file).
void SaveGridLayout(const QString& userId, const QString& fileName, const dataset::ClientDataSet& dataSet,
                    int bodyIndex = -1);
// Applies the user's layout, or when the user has no file the one shared by all users in the layout folder.
// A missing file changes nothing; a value that does not parse skips its field only.
void LoadGridLayout(const QString& userId, const QString& fileName, dataset::ClientDataSet& dataSet,
                    int bodyIndex = -1);

// The same below a layout folder given by the caller.
void SaveGridLayoutIn(const QString& layoutFolder, const QString& userId, const QString& fileName,
                      const dataset::ClientDataSet& dataSet, int bodyIndex = -1);
void LoadGridLayoutIn(const QString& layoutFolder, const QString& userId, const QString& fileName,
                      dataset::ClientDataSet& dataSet, int bodyIndex = -1);

} // namespace qrv
