#pragma once

#include "datamodules/SingleCD.h"
#include "datamodules/SocketConnection.h"
#include "platform/dataset/FieldFactory.h"
#include "tests/datamodules/BaseFixture.h"
#include "tests/support/ProviderFields.h"

namespace qrv::test {

// The window of a one-table document as its data module sees it: what it shows, what it was asked to do.
class SingleForm : public FormDouble {
public:
    bool ManagesColors() const override { return colours; }
    QString StartKeyText() const override { return startKey; }
    void RequeryRowColors(bool byNewKey) override { told.append(byNewKey ? "requery by key" : "requery"); }
    void ResetRowColors() override { told.append("reset colours"); }
    void ApplyColorRow(dataset::ClientDataSet& rows) override
    {
        told.append("colour " + rows.Fields().first()->AsString());
    }
    void RefreshHeadGrid() override { told.append("refresh grid"); }
    bool RowSelected(const dataset::ClientDataSet& dataSet) const override
    {
        return selected.contains(dataSet.RecNo());
    }
    bool SortByTitleClick() const override { return sorting; }
    QString PendingDocumentNumber() const override { return pending; }
    bool ComboItems(const QString& name, QStringList& items) const override
    {
        if (!combos.contains(name))
            return false;
        items = combos.value(name);
        return true;
    }
    void ShowProgress(int position, int max, const QString& caption) override
    {
        progress.append(QString::number(position) + QLatin1Char('/') + QString::number(max));
        progressCaption = caption;
    }
    void SetStatusText(int panel, const QString& text) override { status[panel] = text; }

    bool colours = false;
    QString startKey;
    bool sorting = true;
    QString pending;
    QList<int> selected;
    QMap<QString, QStringList> combos;
    QStringList told;
    QStringList progress;
    QString progressCaption;
    QMap<int, QString> status;
};


// A one-table data module of the document program, connected to the demo company, its window in front.
template <class DM> class ModuleTest : public BaseTest {
protected:
    ModuleTest()
    {
        dm_ = std::make_unique<DM>();
        dm_->Brokers = &brokers_;
        dm_->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
        brokers_.Owner = &form_;
    }
    ~ModuleTest() override { brokers_.Owner = nullptr; }

    // Connects after declaring the head's fields, as the module's data module has them.
    void Connect()
    {
        // The connection exists before the fields are known; the module declares them at design time.
        dm_->Connect();
        dm_->cdsMain->Close();
        DeclareFieldsOf(*dm_, *dm_->cdsMain, QStringLiteral("pvdMain"));
        dm_->OpenData();
        ASSERT_TRUE(dm_->cdsMain->Active());
    }
    dataset::Field* Head(const char* name) const { return dm_->cdsMain->FieldByName(QString::fromLatin1(name)); }
    QString Export(const char* name) const
    {
        return dir_.FilePath(QStringLiteral("client/c_data/")) + brokers_.UserID + QLatin1Char('/') +
               QString::fromLatin1(name);
    }

    SingleForm form_;
    std::unique_ptr<DM> dm_;
};

} // namespace qrv::test
