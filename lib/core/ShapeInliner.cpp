// The dialect's inliner interface: every operation and region of the dialect may be inlined
// anywhere; the call-level question keeps the framework's answer (no).
#include "ShapeInliner.h"

using namespace norq;
using namespace norq::shape;

bool ShapeInlinerInterface::isLegalToInline(Region *, Region *, bool, IRMapping &) const {
  return true;
}
bool ShapeInlinerInterface::isLegalToInline(Operation *, Region *, bool, IRMapping &) const {
  return true;
}
