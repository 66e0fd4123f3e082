/*
 * The form owns its broker as a Qt child named Brokers, so Qt deletes it with the form.
 */
#include "forms/ModuleForm.h"

#include "server/Brokers.h"

namespace qrv {

TModuleForm::TModuleForm(QWidget* owner) : TQvForm(owner), brokers_(new TBrokers(this))
{
    brokers_->setObjectName(QStringLiteral("Brokers"));
}

TModuleForm::~TModuleForm() = default;

} // namespace qrv
