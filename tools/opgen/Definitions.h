// The in-memory form of a definition file (`.ops`): the operations and rewrite rules it
// declares, as the parser reads them and the emitters consume them. Plain data; the parser
// owns nothing beyond what it returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace opgen {

/// `text` without blanks and tabs at either end.
std::string trim(const std::string &text);
/// Splits a list at the commas that are not nested in brackets of any kind, trimming each part.
std::vector<std::string> splitTopLevel(const std::string &text);

/// A source position in a definition file, for messages.
struct SourceLoc {
  std::string file;
  int line = 0;
};

/// The check a value (operand or result) is tested with: a shared check by its number, or a
/// check of its own, with its message text and a C++ predicate on `type`.
struct ValueCheck {
  int sharedNumber = 0;         // > 0: the shared check of that number
  std::string inlineText;       // otherwise: " must be ..., but got "
  std::string inlinePredicate;  // C++ expression over `Type type`
};

/// An operand group or a result group.
struct ValueGroup {
  std::string name;
  bool variadic = false;
  ValueCheck check;
  /// C++ expression over `NORQContext *context` giving the one type every value of the group
  /// has, when the constraint fixes it (parsers resolve operands with it, inference uses it).
  std::string fixedType;
};

/// An inherent attribute, stored in the properties record.
struct Property {
  std::string name;      // as spelled in the definition: "sym_name"
  std::string attrClass; // "StringAttr"
  bool required = true;
  int check = 0;         // the shared attribute check
  std::string plainType; // override of the plain accessor type (TypeAttr: "FunctionType")
};

struct RegionDef {
  std::string name;
  int check = 0; // 0: no check
};

/// One element of a declarative syntax format.
struct FormatElement {
  enum Kind {
    Literal,     // `,` `:` `->` `=` or a keyword
    Operand,     // $group: an operand group
    AllOperands, // operands: every operand as one list
    Attribute,   // $property: printed without its type
    TypeOf,      // type($group), of an operand or result group
    AttrDict,    // attr-dict
    Optional     // ( ... )?: present when its anchor is
  };
  Kind kind = Literal;
  std::string text;      // literal text or referenced name
  std::string typeClass; // TypeOf: the class the type is parsed as ("ShapedType"), or empty
  std::vector<FormatElement> children; // Optional
  int anchor = -1;                     // Optional: index of the anchoring child
};

/// A hand-written builder: its parameters as written, without the builder and state.
struct BuilderSignature {
  std::vector<std::string> params; // "Type result", "StringAttr error = {}"
};

struct OpDef {
  SourceLoc loc;
  std::string className;     // "ConstShapeOp"
  std::string operationName; // "shape.const_shape"
  std::string summary;
  std::vector<ValueGroup> operands;
  std::vector<ValueGroup> results;
  std::vector<Property> properties; // in declaration order
  std::vector<RegionDef> regions;
  std::vector<std::string> traits;  // C++ names, in order
  enum class Syntax { Generic, Custom, Format } syntax = Syntax::Generic;
  std::vector<FormatElement> format;
  std::vector<std::string> builderFamilies; // typed, range, inferring, generic, ...
  std::vector<BuilderSignature> customBuilders;
  std::vector<std::string> hooks;   // hand-written hooks by name
  std::vector<std::string> methods; // verbatim member declarations

  bool hasTrait(const std::string &suffix) const;
  bool hasHook(const std::string &hook) const;
  bool hasFamily(const std::string &family) const;
  bool hasProperties() const { return !properties.empty(); }
  /// The properties in record order (alphabetical).
  std::vector<const Property *> recordOrder() const;
  const Property *findProperty(const std::string &name) const;
  const ValueGroup *findOperand(const std::string &name) const;
  const ValueGroup *findResult(const std::string &name) const;
  /// The operand group of that name, or else the result group, or null.
  const ValueGroup *findValueGroup(const std::string &name) const {
    const ValueGroup *group = findOperand(name);
    return group ? group : findResult(name);
  }
  bool hasVariadicOperands() const;
  bool hasVariadicResults() const;
};

/// One step of a rewrite rule, in the order the rule lists them.
struct RuleStep {
  enum Kind {
    MatchDefiningOp, // match NAME CLASS defines operand N of PARENT
    Attribute,       // attr NAME CLASS of OP
    Bind,            // bind NAME {expr}
    Constraint,      // constraint NAME "description" {predicate over $it}
    Require,         // require {predicate}: fails without a reason
    Create,          // create NAME CLASS types {..}* operands {..}* properties NAME {..}
    Replace          // replace OP with NAME | {values}
  };
  Kind kind = Bind;
  std::string name;
  std::string cppClass; // "shape::ConstShapeOp", relative to namespace norq
  std::string parent;
  int operandIndex = 0;
  std::string text;                      // description, or replacement expression
  std::string code;                      // expression or predicate
  std::vector<std::string> types;        // Create: result type expressions
  std::vector<std::string> operandExprs; // Create: operand expressions
  std::vector<std::pair<std::string, std::string>> propertyExprs; // Create
  bool replaceWithOp = false;            // Replace: `with NAME` of a created operation
};

struct RuleDef {
  SourceLoc loc;
  std::string className;  // TensorCastConstShape
  std::string summary;
  std::string rootName;   // castedOp0
  std::string rootClass;  // tensor::CastOp
  int benefit = 1;
  std::vector<std::string> generatedOps; // "shape.const_shape"
  std::vector<RuleStep> steps;
};

struct DefinitionFile {
  std::string path;
  std::string baseName; // "ConstantOps"
  std::string cppNamespace = "norq";
  std::string checkSet; // "ShapeOps": the suffix of the shared checks' names
  std::vector<std::string> headerIncludes;
  std::vector<std::string> sourceIncludes;
  std::vector<OpDef> ops;
  std::vector<RuleDef> rules;
};

/// Reads a definition file; on failure prints "FILE:LINE: error: ..." to standard error and
/// returns nothing.
std::optional<DefinitionFile> parseDefinitionFile(const std::string &path);

} // namespace opgen
