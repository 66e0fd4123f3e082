#pragma once

#include "datamodules/DoubleCD.h"
#include "platform/dataset/DataSetField.h"
#include "tests/datamodules/SingleFixture.h"

namespace qrv::test {

// The window of a head-body document as its data module sees it.
class DoubleForm : public SingleForm {
public:
    bool BrowsePageShown() const override { return browsePage; }
    bool BodyPageVisible() const override { return bodyPage; }
    void FocusFirstBodyColumn() override { told.append("first body column"); }
    void BodyChanged() override { ++bodyChanges; }
    bool HeadUdfChanged() const override { return udfChanged; }
    void ClearHeadUdfChanged() override { udfChanged = false; }
    QStringList UdfFieldsToPropagate() const override { return propagate; }

    bool browsePage = false;
    bool bodyPage = false;
    int bodyChanges = 0;
    bool udfChanged = false;
    QStringList propagate;
};

// A head-body module whose user-defined fields are scripted.
class ScriptedDouble : public TdmDouble {
public:
    QList<TUdfDefinition> LoadUDFDefinitions(const QString& programId, const QString& group,
                                             const QString& selector) override
    {
        asked.append(programId + QLatin1Char('/') + group + QLatin1Char('/') + selector);
        return group == QLatin1String("Z01D") ? bodyDefinitions : QList<TUdfDefinition>();
    }
    QList<TUdfDefinition> bodyDefinitions;
    QStringList asked;
};

// The head-body data module of the document program on the demo company, its body on the head's lines.
class DoubleTest : public ModuleTest<ScriptedDouble> {
protected:
    DoubleTest()
    {
        brokers_.Owner = &window_;
        // As the module declares its body.
        dm_->cdsBody1->SetIndexFieldNames(QStringLiteral("TD005"));
    }
    ~DoubleTest() override { brokers_.Owner = nullptr; }

    void ConnectDocument()
    {
        // The columns are read on a connection of their own, as the module has them declared before it connects.
        ASSERT_TRUE(base_->Connect());
        DeclareFieldsOf(*base_, *dm_->cdsMain, QStringLiteral("pvdMain"));
        auto* lines = dynamic_cast<dataset::DataSetField*>(dm_->cdsMain->FindField(QStringLiteral("qryBody")));
        ASSERT_NE(lines, nullptr);
        dm_->cdsBody1->SetDataSetField(lines);
        ASSERT_TRUE(dm_->Connect());
        ASSERT_TRUE(dm_->cdsBody1->Active());
    }
    dataset::Field* Line(const char* name) const { return dm_->cdsBody1->FieldByName(QString::fromLatin1(name)); }
    // The lines of a document as the server has them.
    QStringList StoredLines(const QString& year, const QString& number) const
    {
        dataset::ClientDataSet head;
        head.SetRemoteServer(dm_->MIDAS);
        head.SetProviderName(QStringLiteral("pvdMain"));
        head.SetPacketRecords(-1);
        head.Open();
        QStringList lines;
        if (!head.Locate(QStringLiteral("TC001;TC003"), QVariantList{year, number}))
            return lines;
        dataset::ClientDataSet body;
        body.SetDataSetField(dynamic_cast<dataset::DataSetField*>(head.FieldByName(QStringLiteral("qryBody"))));
        body.Open();
        for (body.First(); !body.Eof(); body.Next())
            lines.append(body.FieldByName(QStringLiteral("TD001"))->AsString() + QLatin1Char('-') +
                         body.FieldByName(QStringLiteral("TD002"))->AsString() + QLatin1Char('-') +
                         body.FieldByName(QStringLiteral("TD003"))->AsString() + QLatin1Char('-') +
                         body.FieldByName(QStringLiteral("TD004"))->AsString() + QLatin1Char('-') +
                         body.FieldByName(QStringLiteral("TD005"))->AsString());
        return lines;
    }

    DoubleForm window_;
};

} // namespace qrv::test
