#pragma once

#include "datamodules/RadicalCD.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/Brokers.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrv::test {

// A root data module as a window leaves it: the broker logged in to the demo company through the real work
// centre (coded messages come from its catalogue), the client configuration naming the loopback address, and
// a dataset of the data module's own, with a record being appended when the test declared fields.
class RadicalTest : public ::testing::Test {
protected:
    RadicalTest()
        : registry_(dir_, InstallationKey(dir_.FilePath(QStringLiteral("client/"))) +
                              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\nACP=936\n")
    {
        dir_.Write(QStringLiteral("client/CadrelleC.ini"),
                   "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
        harness_.Attach(brokers_);
        dm_ = std::make_unique<TdmRadical>();
        dm_->setObjectName(QStringLiteral("dmRadical"));
        dm_->Brokers = &brokers_;
        dm_->DateSeparator = QStringLiteral("/");
        cds_ = new dataset::ClientDataSet(dm_.get());
        cds_->setObjectName(QStringLiteral("cdsTest"));
    }

    template <class F> F* Declare(const QString& name, int size = 0)
    {
        auto* field = new F(cds_);
        field->SetFieldName(name);
        if (size > 0)
            field->SetSize(size);
        return field;
    }
    void Append()
    {
        cds_->CreateDataSet();
        cds_->Append();
    }
    dataset::Field* F(const char* name) const { return cds_->FieldByName(QString::fromLatin1(name)); }
    // The message the scripted presenter was shown last.
    QString LastMessage()
    {
        const auto& requests = harness_.Dialogs().Requests();
        return requests.isEmpty() ? QString() : requests.last().text.trimmed();
    }
    // The catalogue's text of a coded message as the broker shows it, without arguments.
    QString Catalogue(const char* type, const char* code)
    {
        return brokers_.GetMessage(QString::fromLatin1(type), QString::fromLatin1(code)).trimmed();
    }

    TempDir dir_;
    ScopedRegistry registry_;
    WindowHarness harness_;
    TBrokers brokers_;
    std::unique_ptr<TdmRadical> dm_;
    dataset::ClientDataSet* cds_ = nullptr;
};

} // namespace qrv::test
