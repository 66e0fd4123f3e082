#include "forms/ModuleForm.h"

#include "server/Brokers.h"

namespace qrv {

TModuleForm::TModuleForm(QWidget* owner) : TForm(owner), brokers_(new TBrokers(this))
{
    brokers_->setObjectName(QStringLiteral("Brokers"));
}

TModuleForm::~TModuleForm() = default;

} // namespace qrv
