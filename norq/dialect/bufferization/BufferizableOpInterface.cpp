// The storage of the bufferization interface's identity.
#include "norq/Dialect/Bufferization/BufferizableOpInterface.h"

NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::bufferization::BufferizableOpInterface)
