// The hash of a string reference, for the declaration beside StringRef (which cannot include
// the hashing header).
#include "zeth/Hashing.h"

namespace zeth {

uint64_t hash_value(StringRef text) { return xxh3_64bits(text); }

} // namespace zeth
