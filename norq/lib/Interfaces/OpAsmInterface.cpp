// The identity of the printer's operation interface.
#include "norq/Interfaces/OpAsmInterface.h"

NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::OpAsmOpInterface)
