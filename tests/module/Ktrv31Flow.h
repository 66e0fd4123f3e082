#pragma once

#include "tests/module/ModuleWindow.h"

namespace qrv::test {

// The lines the server holds for the statement 2026/07/01/2: "sequence item amount".
QStringList StoredLines(WindowHarness& harness);

// An accountant's day with the window: a new statement typed in with lookups and refusals on the way, its lines
// generated and their amounts typed, saved; the same key refused; the window opened again, an amount changed, the
// lines exported to an .xls file and read back, the statement deleted. Screenshots are named after the prefix.
void AddStatementFlow(WindowHarness& harness, const QString& screenshots);

} // namespace qrv::test
