// The identity of the bytecode interface and the anchors of the writer and reader bases.
#include "norq/Bytecode/BytecodeOpInterface.h"

using namespace norq;

NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::BytecodeOpInterface)

DialectBytecodeWriter::~DialectBytecodeWriter() = default;
DialectBytecodeReader::~DialectBytecodeReader() = default;
