// The handles of the builtin types and attributes that nearly every operation names (signless
// integers, index, the empty dictionary), looked up once per context so that their `get`
// need not go through the uniquer's hash and lock each time.
//
// The context fills the cache right after loading the builtin dialect, before any other
// thread can see the context; afterwards it is only read, so it needs no lock. Until it is
// filled the entries are null and `get` takes the uniquer's path.
#pragma once

#include "norq/IR/NORQContext.h"

namespace norq::detail {

struct BuiltinCache {
  static constexpr unsigned kMaxCachedWidth = 64;
  /// `signlessIntegers[w]` is `iw`; entry 0 is unused.
  const void *signlessIntegers[kMaxCachedWidth + 1] = {};
  const void *index = nullptr;
  const void *emptyDictionary = nullptr;
};

const BuiltinCache &getBuiltinCache(NORQContext *context);

} // namespace norq::detail
