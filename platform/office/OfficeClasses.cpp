/*
 * Binds the program id "Excel.Application" to a factory in the class registry. A file-scope object
 * runs this registration while the library's static objects are initialized.
 */
#include "platform/office/OfficeClasses.h"

#include "platform/automation/OleClassRegistry.h"
#include "platform/office/ExcelApplication.h"

namespace qrv::office {

QString ExcelProgId()
{
    return QStringLiteral("Excel.Application");
}

void RegisterOfficeClasses()
{
    OleClassRegistry::Register(ExcelProgId(), [] { return CreateExcelApplication(); });
}

namespace {
const struct Installation {
    Installation() { RegisterOfficeClasses(); }
} installation;
} // namespace

} // namespace qrv::office
