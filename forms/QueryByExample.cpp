/*
 * Holds the one process-wide dialog factory slot, which is empty until installed.
 */
#include "forms/QueryByExample.h"

namespace qrv {

TQueryByExampleFactory& QueryByExampleFactory()
{
    static TQueryByExampleFactory factory;
    return factory;
}

} // namespace qrv
