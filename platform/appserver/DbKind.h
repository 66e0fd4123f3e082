#pragma once

namespace qrv::appserver {

// The database engines the application server stores its data in.
enum class DbKind { SQLite, PostgreSQL };

// Where a table lives: in the one system database, in every company database, or in both
// (the version stamp every database carries).
enum class Location { System, Company, Each };

} // namespace qrv::appserver
