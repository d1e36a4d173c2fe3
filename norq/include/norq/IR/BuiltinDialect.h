// The builtin dialect: the framework's own types, attributes, locations and `builtin.module`.
// Every context loads it first.
#pragma once

#include "norq/IR/Dialect.h"

namespace norq {

class BuiltinDialect : public Dialect {
public:
  explicit BuiltinDialect(NORQContext *context);
  static StringRef getDialectNamespace() { return "builtin"; }
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::BuiltinDialect)
