// The shape dialect's inliner interface. Internal; the dialect owns it.
#pragma once

#include "norq/Transforms/InliningUtils.h"
#include "shape/Export.h"

namespace norq::shape {

class NORQ_SHAPE_HIDDEN ShapeInlinerInterface : public DialectInlinerInterface {
public:
  using DialectInlinerInterface::DialectInlinerInterface;
  using DialectInlinerInterface::isLegalToInline;
  bool isLegalToInline(Region *dest, Region *source, bool wouldBeCloned,
                       IRMapping &valueMapping) const override;
  bool isLegalToInline(Operation *op, Region *dest, bool wouldBeCloned,
                       IRMapping &valueMapping) const override;
};

} // namespace norq::shape
