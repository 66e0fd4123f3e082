#pragma once

#include "datamodules/BaseCD.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "runtime/OwnerForm.h"
#include "tests/datamodules/RadicalFixture.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <functional>

namespace qrv::test {

// The window as the data module sees it: its edit mode, its answer before a save, and what it was told.
class FormDouble : public TOwnerForm {
public:
    qlonglong WindowHandle() const override { return 0; }
    QString FormCaption() const override { return QStringLiteral("KTRV31"); }
    bool HasPower(int /*element*/) const override { return true; }
    TEditMode EditMode() const override { return mode; }
    bool CheckBeforeSave(dataset::ClientDataSet& dataSet) override
    {
        checked.append(dataSet.objectName());
        return save;
    }
    void RecordScrolled(dataset::ClientDataSet& dataSet) override
    {
        scrolled.append(dataSet.objectName());
        if (!scrollFailure.isEmpty())
            throw Exception(scrollFailure);
    }

    TEditMode mode = TEditMode::Browse;
    bool save = true;
    QString scrollFailure;
    QStringList checked;
    QStringList scrolled;
};

// An automation object answering one method by a scripted function, and writing down its calls.
class ScriptedObject : public DispatchObject {
public:
    ScriptedObject(const QString& method, std::function<Variant(QVariantList&)> answer) : answer_(std::move(answer))
    {
        DefineMethod(method, [this](QVariantList& args) {
            calls.append(args);
            return answer_(args);
        });
    }
    QList<QVariantList> calls;

private:
    std::function<Variant(QVariantList&)> answer_;
};

// The base data module of the document program, its broker logged in to the demo company through the real
// work centre, and its head reading the program's provider.
class BaseTest : public RadicalTest {
protected:
    BaseTest()
    {
        // As the window does when it opens.
        brokers_.ReadSysInfo();
        base_ = std::make_unique<TdmBase>();
        base_->Brokers = &brokers_;
        base_->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    }
    ~BaseTest() override { brokers_.Owner = nullptr; }

    // A scripted stand-in for the work centre's counter or the application server.
    std::shared_ptr<ScriptedObject> Script(const char* method, std::function<Variant(QVariantList&)> answer)
    {
        return std::make_shared<ScriptedObject>(QString::fromLatin1(method), std::move(answer));
    }
    // Today's lines of the program's log.
    QString Logged() const
    {
        QFile file(dir_.FilePath(QStringLiteral("client/Log/Alert_KTRV31_")) +
                   QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<TdmBase> base_;
};

} // namespace qrv::test
