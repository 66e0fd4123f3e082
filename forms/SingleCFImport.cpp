/*
 * Imports documents from XML text into this window. The first "dataimport" element names the head
 * and body fields to copy in "|"-separated attributes. Each element child becomes one new record
 * through DoAdd. The attributes of its "head/row" fill the head, and each child of "body" appends
 * a line to the module's "cdsBody1". Each record is then saved. Names with no field in the dataset
 * or no attribute in the XML are skipped.
 */
#include "forms/SingleCF.h"

#include "datamodules/SingleCD.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ForcedAssignment.h"
#include "runtime/LogFile.h"

#include <pugixml.hpp>

namespace qrv {

namespace {

QStringList namesOf(const pugi::xml_node& node, const char* attribute)
{
    // Splits on "|" and drops empty parts, so "a||b" yields a and b.
    return QString::fromUtf8(node.attribute(attribute).value()).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

void assign(dataset::ClientDataSet& dataSet, const QString& name, const pugi::xml_node& row)
{
    const pugi::xml_attribute value = row.attribute(name.toUtf8().constData());
    if (dataset::Field* field = dataSet.FindField(name); field && value)
        dataset::ForcedAssignment::Assign(field, QString::fromUtf8(value.value()), true);
}

} // namespace

void TfrmSingle::ImportData(const QString& xml)
{
    // Cleared first, even when there is nothing to import.
    KeepOnAdd = false;
    if (xml.trimmed().isEmpty())
        return;
    // Whatever happens below, the window has done its one job and closes when shown.
    ImportDone = true;
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    pugi::xml_document document;
    const QByteArray utf8 = xml.toUtf8();
    // Text that does not parse throws, after ImportDone is already set.
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size())))
        throw Exception(QStringLiteral("The data to import is not an XML document"));
    const pugi::xml_node import = document.select_node("//dataimport").node();
    if (!import)
        return;
    const QStringList headFields = namesOf(import, "headfields");
    const QStringList bodyFields = namesOf(import, "bodyfields");
    auto* body = dm->findChild<dataset::ClientDataSet*>(QStringLiteral("cdsBody1"));
    // Text and comment children are skipped; each element child is one document.
    for (const pugi::xml_node& document : import.children()) {
        if (document.type() != pugi::node_element)
            continue;
        DoAdd(true);
        // A missing head row gives an empty node, from which no attribute is found and no head
        // field is set.
        const pugi::xml_node head = document.select_node("head/row").node();
        for (const QString& name : headFields)
            assign(*dm->cdsMain, name, head);
        for (const pugi::xpath_node& line : document.select_nodes("body/*")) {
            // Without a body dataset the lines are ignored, but the head is still saved.
            if (!body)
                break;
            body->Append();
            for (const QString& name : bodyFields)
                assign(*body, name, line.node());
            body->Post();
        }
        DoSave();
    }
}

} // namespace qrv
