// AsmParser::Impl: what the parser interfaces handed to custom syntax hooks (`AsmParser`,
// `OpAsmParser`, `DialectAsmParser`) forward to.
//
// An Impl lives on the stack of the parser code that calls a hook and only for that call; it
// owns nothing. Operation parsers carry the operation parser and the result names of the
// operation being read; dialect parsers carry the text of the type or attribute body.
#pragma once

#include "Parser.h"

namespace norq {
namespace detail {
class OperationParser;

/// A result group as written before `=`: `%name` or `%name:count`.
struct ResultGroup {
  StringRef name; // with its '%'
  unsigned count;
  SMLoc loc;
};
} // namespace detail

class AsmParser::Impl {
public:
  explicit Impl(detail::Parser &parser) : parser(parser) {}

  detail::Parser &parser;
  /// Set for operation parsers: values, regions and successors go through it.
  detail::OperationParser *operationParser = nullptr;
  /// The operation name (operation parsers) or the start of the dialect symbol.
  SMLoc nameLoc;
  /// The body of the dialect type or attribute being parsed (dialect parsers).
  StringRef fullSymbolSpec;
  /// The result groups of the operation being parsed (operation parsers).
  ArrayRef<detail::ResultGroup> resultGroups;
};

} // namespace norq
