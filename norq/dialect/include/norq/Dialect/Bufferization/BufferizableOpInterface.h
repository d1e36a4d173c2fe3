// The identity of the bufferization interface. Dialects promise it for their operations
// (`Dialect::declarePromisedInterfaces`) so that a later library can attach the rules that
// turn tensor operations into buffer operations; nothing here implements those rules.
#pragma once

#include "norq/IR/TypeID.h"

namespace norq::bufferization {

class BufferizableOpInterface {
public:
  static TypeID getInterfaceID() { return TypeID::get<BufferizableOpInterface>(); }
};

} // namespace norq::bufferization

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::bufferization::BufferizableOpInterface)
