#pragma once

#include "platform/Export.h"

namespace qrv::appserver {

class Database;

// Marks the statements run inside it as carrying a client's text (a condition, an order, "SimpleSql",
// a formula): they run under the shorter deadline, and on SQLite an authorizer lets them only read
// and call the functions ClientFunctions allows. The server's own statements outside it are unaffected.
// Scopes nest.
class QRV_EXPORT ClientTextScope {
public:
    explicit ClientTextScope(Database& db);
    ~ClientTextScope();
    ClientTextScope(const ClientTextScope&) = delete;
    ClientTextScope& operator=(const ClientTextScope&) = delete;

private:
    Database& db_;
};

} // namespace qrv::appserver
