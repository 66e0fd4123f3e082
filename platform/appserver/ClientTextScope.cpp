/*
 * Raises the database's client-text count, then lowers it, so nested scopes keep it marked until
 * all end.
 */
#include "platform/appserver/ClientTextScope.h"

#include "platform/appserver/Database.h"

namespace qrv::appserver {

ClientTextScope::ClientTextScope(Database& db) : db_(db)
{
    ++db_.clientText_;
}

ClientTextScope::~ClientTextScope()
{
    --db_.clientText_;
}

} // namespace qrv::appserver
