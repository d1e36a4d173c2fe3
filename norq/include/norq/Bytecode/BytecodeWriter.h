// Writing IR as bytecode: a compact binary form of an operation and everything nested in it,
// read back by `readBytecode` (BytecodeReader.h) into the same IR.
//
// The writer only reads the IR. It fails, with one diagnostic on the offending operation and
// nothing written to the stream, for IR that bytecode cannot hold: an operand that is null or
// defined outside the written operation (or outside its isolated-from-above scope), a
// successor in another region, or nesting deeper than the reader accepts.
#pragma once

#include "norq/IR/Operation.h"

namespace norq {

LogicalResult writeBytecodeToStream(Operation *op, raw_ostream &os);

} // namespace norq
