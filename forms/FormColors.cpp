/*
 * Holds the one process-wide factory slot; it stays empty until installed.
 */
#include "forms/FormColors.h"

namespace qrv {

TFormColorsFactory& FormColorsFactory()
{
    static TFormColorsFactory factory;
    return factory;
}

} // namespace qrv
