// Identities of the call interfaces and the builder helper for argument and result
// dictionaries.
#include "norq/Interfaces/CallInterfaces.h"

using namespace norq;

// Gives the call interfaces their type identities and packs per-argument and per-result
// dictionaries into array attributes for an operation being built. Lists that carry no information
// add no attribute.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::ArgAndResultAttrsOpInterface)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::CallableOpInterface)

ArrayAttr call_interface_impl::getDictionaryArrayOrNull(Builder &builder,
                                                        ArrayRef<DictionaryAttr> dicts) {
  // Null and empty dictionaries count alike, and an empty list leaves this true.
  bool allEmpty = true;
  for (DictionaryAttr dict : dicts)
    if (dict && !dict.empty())
      allEmpty = false;
  if (allEmpty)
    return {};
  // Array elements keep their positions, so null entries become empty dictionaries instead of
  // being dropped: [null, {x}] gives [{}, {x}].
  DictionaryAttr empty = builder.getDictionaryAttr({});
  SmallVector<Attribute, 8> elements;
  elements.reserve(dicts.size());
  for (DictionaryAttr dict : dicts)
    elements.push_back(dict ? Attribute(dict) : Attribute(empty));
  return builder.getArrayAttr(elements);
}

// Arguments and results are handled separately, so one attribute may be added without the other.
void call_interface_impl::addArgAndResultAttrs(Builder &builder, OperationState &state,
                                               ArrayRef<DictionaryAttr> argAttrs,
                                               ArrayRef<DictionaryAttr> resultAttrs,
                                               StringAttr argAttrsName, StringAttr resAttrsName) {
  if (ArrayAttr args = getDictionaryArrayOrNull(builder, argAttrs))
    state.addAttribute(argAttrsName, args);
  if (ArrayAttr results = getDictionaryArrayOrNull(builder, resultAttrs))
    state.addAttribute(resAttrsName, results);
}
