#include "server/Brokers.h"

namespace qrv {

TBrokers::TBrokers(QObject* owner) : QObject(owner) {}

} // namespace qrv
