// The emitters of opgen and the small text helpers they share. Each emitter appends C++ text
// to a string; none keeps state between calls.
#pragma once

#include "Definitions.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace opgen {

/// `pattern` with `$0`, `$1`, ... replaced by the arguments.
std::string fmt(const std::string &pattern, std::initializer_list<std::string> args);
/// "sym_name" -> "SymName", "doRegion" -> "DoRegion".
std::string camel(const std::string &name);
/// A C++ string literal of `text`.
std::string quote(const std::string &text);
/// `code` with every `$it` replaced by `self`.
std::string substituteSelf(const std::string &code, const std::string &self);
/// `head` + the items joined by ", " + `tail`, wrapped at 100 columns with continuation lines
/// aligned after the opening parenthesis (which ends `head`). `head` may start with blanks.
std::string wrapList(const std::string &head, const std::vector<std::string> &items,
                     const std::string &tail);
/// Re-wraps every function head of `text` that spans several lines (a line at indentation 0
/// or 2 whose parentheses close on a later line), as `wrapList` would.
std::string reflowSignatures(const std::string &text);
/// The name of a parameter as written in a parameter declaration ("StringAttr error = {}").
std::string parameterName(const std::string &param);
/// The parameter declaration without its default argument.
std::string withoutDefault(const std::string &param);

/// What the generated code knows about the class of a property.
struct PropertyForm {
  std::string attrClass;
  std::string plainType;    // the type of the plain accessors; attrClass when there is none
  std::string paramType;    // how the plain form is passed ("const APInt &")
  std::string readPattern;  // $0: the attribute
  std::string makePattern;  // $0: the plain value, $1: a Builder
  std::string parseType;    // the expected type when printed without it; $0: a context
  bool hasPlainForm() const { return plainType != attrClass; }
};
PropertyForm propertyForm(const Property &property);

std::string typeCheckName(const DefinitionFile &file, int number);
std::string attrCheckName(const DefinitionFile &file, int number);
std::string regionCheckName(const DefinitionFile &file, int number);

/// A generated builder: its parameters after the builder and the state.
struct BuilderShape {
  std::string family;              // "typed", ..., or "custom"
  std::vector<std::string> params; // declarations, with default arguments
  bool plain = false;              // properties in their plain form
};
/// Every builder of the operation, in declaration order.
std::vector<BuilderShape> buildersOf(const OpDef &op);

std::string emitHeader(const DefinitionFile &file);
std::string emitSource(const DefinitionFile &file);
/// The declarations and definitions of the declarative syntax of one operation.
std::string emitFormatParser(const DefinitionFile &file, const OpDef &op);
std::string emitFormatPrinter(const OpDef &op);
std::string emitRule(const RuleDef &rule);
/// The list of every operation class of the given files, in alphabetical order.
std::string emitOperationList(const std::vector<DefinitionFile> &files,
                              const std::string &macroName,
                              const std::vector<std::string> &headerNames);

} // namespace opgen
