// The hand-written hooks of "shape.index_to_size" and "shape.size_to_index": folders that pass
// a constant through, the cast compatibility of "shape.size_to_index", and the registration of
// the rules of SizeCasts.ops, which also defines the rest of the classes.
#include "shape/ShapeOps.h"

#include "SizeCasts.cpp.inc"

#include "SizeOpSupport.h"

using namespace norq;
using namespace norq::shape;

//===-- shape.index_to_size -------------------------------------------------------------===//

// The constant, whatever it is (a poison too), becomes a constant of the result type.
OpFoldResult IndexToSizeOp::fold(FoldAdaptor adaptor) { return adaptor.getArg(); }

void IndexToSizeOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<SizeToIndexToSizeCanonicalization>();
}

//===-- shape.size_to_index -------------------------------------------------------------===//

OpFoldResult SizeToIndexOp::fold(FoldAdaptor adaptor) { return adaptor.getArg(); }

void SizeToIndexOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<IndexToSizeToIndexCanonicalization>();
}

bool SizeToIndexOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  if (inputs.size() != 1 || outputs.size() != 1)
    return false;
  return sizeops::isSizeOrIndex(inputs.front()) && zeth::isa<IndexType>(outputs.front());
}
