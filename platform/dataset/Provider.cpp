/*
 * Holds the out-of-line destructors of the Provider and RemoteServer interfaces.
 */
#include "platform/dataset/Provider.h"

namespace qrv::dataset {

Provider::~Provider() = default;
RemoteServer::~RemoteServer() = default;

} // namespace qrv::dataset
