// Writes the definitions include (`<Name>.cpp.inc`): the members of each operation class and
// its adaptors that the definition determines, then the patterns of the rewrite rules.
// Whatever all operations share is a call into the library's OpSupport.h.
#include "Emitters.h"

namespace opgen {
namespace {

/// The parameter declarations without their default arguments, after `leading`.
std::vector<std::string> declarations(std::vector<std::string> leading,
                                      const std::vector<std::string> &params) {
  for (const std::string &param : params)
    leading.push_back(withoutDefault(param));
  return leading;
}

/// The parameter names, after `leading`.
std::vector<std::string> names(std::vector<std::string> leading,
                               const std::vector<std::string> &params) {
  for (const std::string &param : params)
    leading.push_back(parameterName(param));
  return leading;
}

/// Splits a call's argument text at its top-level commas.
std::vector<std::string> splitArgs(const std::string &text) {
  std::vector<std::string> args;
  int depth = 0;
  std::string current;
  for (char c : text) {
    if (c == '(' || c == '<' || c == '{')
      ++depth;
    else if (c == ')' || c == '>' || c == '}')
      --depth;
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      continue;
    }
    if (!(c == ' ' && current.empty()))
      current += c;
  }
  args.push_back(current);
  return args;
}

std::string variadicFlags(const std::vector<ValueGroup> &groups) {
  std::string flags;
  for (const ValueGroup &group : groups)
    flags += std::string(flags.empty() ? "" : ", ") + (group.variadic ? "true" : "false");
  return flags;
}

/// Emits the members of one operation.
class OpEmitter {
public:
  OpEmitter(const DefinitionFile &file, const OpDef &op, std::string &out)
      : file(file), op(op), out(out), cls(op.className) {}

  void emit() {
    out += "//===-- " + op.operationName + " " + std::string(80 - 13 - op.operationName.size(), '-') +
           "===//\n\n";
    emitInlineChecks();
    emitAdaptors();
    emitGroups();
    emitPropertyAccessors();
    emitPropertyHooks();
    emitBytecode();
    emitBuilders();
    emitVerification();
    emitInference();
    if (op.syntax == OpDef::Syntax::Format) {
      out += emitFormatParser(file, op);
      out += emitFormatPrinter(op);
    }
  }

private:
  std::string checkFunctionFor(const ValueGroup &group, const std::string &kind) const {
    if (group.check.sharedNumber)
      return typeCheckName(file, group.check.sharedNumber);
    return "check" + cls + camel(kind) + camel(group.name);
  }

  void emitInlineChecks();
  void emitAdaptors();
  void emitGroups();
  void emitPropertyAccessors();
  void emitPropertyHooks();
  void emitBytecode();
  void emitBuilders();
  void emitBuilderBody(const BuilderShape &builder);
  void emitVerification();
  /// The property checks shared by the adaptor's `verify` and `verifyInvariantsImpl`: each
  /// required property in record order must be set (`missing` reports it, with $0 the
  /// property's name), then each property in declaration order passes its shared check,
  /// called with `checkPrefix` before the attribute and `checkSuffix` after its name.
  void emitPropertyChecks(const std::string &missing, const std::string &checkPrefix,
                          const std::string &checkSuffix);
  void emitValueChecks(const std::vector<ValueGroup> &groups, const std::string &kind,
                       bool variadic);
  void emitInference();

  const DefinitionFile &file;
  const OpDef &op;
  std::string &out;
  std::string cls;
};

void OpEmitter::emitInlineChecks() {
  auto emit = [&](const ValueGroup &group, const std::string &kind) {
    if (group.check.sharedNumber)
      return;
    out += fmt("/// The constraint on the $0 group '$1', used by this operation alone.\n"
               "static LogicalResult $2(Operation *op, Type type, StringRef valueKind,\n"
               "                        unsigned valueIndex) {\n"
               "  return checkTypeConstraint(op, type, $3, valueKind, valueIndex,\n"
               "                             $4);\n}\n\n",
               {kind, group.name, checkFunctionFor(group, kind), group.check.inlinePredicate,
                quote(group.check.inlineText)});
  };
  for (const ValueGroup &group : op.operands)
    emit(group, "operand");
  for (const ValueGroup &group : op.results)
    emit(group, "result");
}

void OpEmitter::emitAdaptors() {
  std::string base = cls + "GenericAdaptorBase";
  out += "namespace detail {\n";
  out += wrapList(base + "::" + base + "(",
                  {"DictionaryAttr attrs", "const Properties &properties", "RegionRange regions"},
                  ")\n");
  out += "    : adaptorAttrs(attrs), properties(properties), adaptorRegions(regions) {}\n\n";
  // Looked up when asked: inference makes adaptors from attributes on every verification.
  out += fmt("std::optional<OperationName> $0::getOperationNameIfKnown() const {\n"
             "  if (adaptorOpName)\n    return adaptorOpName;\n"
             "  return opsupport::adaptorOperationName(adaptorAttrs, $1);\n}\n\n",
             {base, quote(op.operationName)});
  out += wrapList(base + "::" + base + "(",
                  {"DictionaryAttr attrs", "PropertyRef properties", "RegionRange regions"},
                  ")\n");
  out += fmt("    : $0(attrs, opsupport::copyProperties<Properties>(properties),\n"
             "      $1regions) {}\n\n",
             {base, std::string(base.size() + 1, ' ')});
  if (op.hasProperties())
    out += fmt("$0::$0(Operation *op)\n"
               "    : adaptorAttrs(op->getAttrDictionary()), adaptorOpName(op->getName()),\n"
               "      properties(op->getProperties<Properties>()), adaptorRegions(op->getRegions()) {}\n\n",
               {base});
  else
    out += fmt("$0::$0(Operation *op)\n"
               "    : adaptorAttrs(op->getDiscardableAttrDictionary()), adaptorOpName(op->getName()),\n"
               "      adaptorRegions(op->getRegions()) {}\n\n",
               {base});
  if (op.hasVariadicOperands())
    out += fmt("std::pair<unsigned, unsigned>\n"
               "$0::getODSOperandIndexAndLength(unsigned index,\n"
               "                                unsigned numOperandsInAll) {\n"
               "  static constexpr bool isVariadic[] = {$1};\n"
               "  return opsupport::getGroupIndexAndLength(isVariadic, index, numOperandsInAll);\n"
               "}\n\n",
               {base, variadicFlags(op.operands)});
  else
    out += fmt("std::pair<unsigned, unsigned>\n"
               "$0::getODSOperandIndexAndLength(unsigned index, unsigned) {\n"
               "  return {index, 1};\n}\n\n",
               {base});
  for (const Property &property : op.properties) {
    PropertyForm form = propertyForm(property);
    if (property.required || !form.hasPlainForm())
      continue;
    out += fmt("std::optional<$0> $1::get$2() const {\n"
               "  if (!properties.$3)\n    return std::nullopt;\n"
               "  return $4;\n}\n\n",
               {form.plainType, cls + "GenericAdaptorBase", camel(property.name), property.name,
                fmt(form.readPattern, {"properties." + property.name})});
  }

  out += "} // namespace detail\n\n";
  out += fmt("$0Adaptor::$0Adaptor($0 op)\n    : $0GenericAdaptor(op->getOperands(), op) {}\n\n",
             {cls});
  if (!op.hasProperties()) {
    out += fmt("LogicalResult $0Adaptor::verify(Location) { return success(); }\n\n", {cls});
    return;
  }
  out += fmt("LogicalResult $0Adaptor::verify(Location loc) {\n"
             "  opsupport::OpErrorAt emitError(loc, $1);\n",
             {cls, quote(op.operationName)});
  emitPropertyChecks("emitError() << \"requires attribute '$0'\"", "", ", emitError");
  out += "  return success();\n}\n\n";
}

void OpEmitter::emitGroups() {
  if (op.hasVariadicOperands())
    out += fmt("std::pair<unsigned, unsigned> $0::getODSOperandIndexAndLength(unsigned index) {\n"
               "  static constexpr bool isVariadic[] = {$1};\n"
               "  return opsupport::getGroupIndexAndLength(isVariadic, index,\n"
               "                                           getOperation()->getNumOperands());\n"
               "}\n\n",
               {cls, variadicFlags(op.operands)});
  if (op.hasVariadicResults())
    out += fmt("std::pair<unsigned, unsigned> $0::getODSResultIndexAndLength(unsigned index) {\n"
               "  static constexpr bool isVariadic[] = {$1};\n"
               "  return opsupport::getGroupIndexAndLength(isVariadic, index,\n"
               "                                           getOperation()->getNumResults());\n"
               "}\n\n",
               {cls, variadicFlags(op.results)});
}

void OpEmitter::emitPropertyAccessors() {
  for (const Property &property : op.properties) {
    PropertyForm form = propertyForm(property);
    if (!form.hasPlainForm())
      continue;
    std::string name = camel(property.name);
    std::string field = "getProperties()." + property.name;
    bool usesBuilder = form.makePattern.find("$1") != std::string::npos;
    std::string builder = usesBuilder ? "  Builder builder(getContext());\n" : "";
    if (property.required) {
      std::string param = form.paramType + (form.paramType.back() == '&' ? "" : " ");
      out += fmt("void $0::set$1($2value) {\n$3  $4 = $5;\n}\n\n",
                 {cls, name, param, builder, field, fmt(form.makePattern, {"value", "builder"})});
      continue;
    }
    out += fmt("std::optional<$0> $1::get$2() {\n"
               "  if (!$3)\n    return std::nullopt;\n"
               "  return $4;\n}\n\n",
               {form.plainType, cls, name, field, fmt(form.readPattern, {field})});
    out += fmt("void $0::set$1(std::optional<$2> value) {\n"
               "  if (!value) {\n    $3 = {};\n    return;\n  }\n"
               "$4  $3 = $5;\n}\n\n",
               {cls, name, form.plainType, field, builder,
                fmt(form.makePattern, {"*value", "builder"})});
  }
}

void OpEmitter::emitPropertyHooks() {
  std::vector<const Property *> record = op.recordOrder();
  // The attribute names, in record order.
  std::string names;
  for (const Property *property : record)
    names += std::string(names.empty() ? "" : ", ") + quote(property->name);
  if (record.empty())
    out += fmt("ArrayRef<StringRef> $0::getAttributeNames() { return {}; }\n\n", {cls});
  else
    out += fmt("ArrayRef<StringRef> $0::getAttributeNames() {\n"
               "  static const StringRef names[] = {$1};\n  return names;\n}\n\n",
               {cls, names});

  if (record.empty()) {
    out += fmt("LogicalResult $0::setPropertiesFromAttr(Properties &, Attribute attr,\n"
               "                                       EmitErrorFn emitError) {\n"
               "  return opsupport::checkEmptyPropertyDictionary(attr, emitError);\n}\n\n",
               {cls});
    if (op.syntax != OpDef::Syntax::Format)
      out += fmt("LogicalResult $0::setPropertiesFromParsedAttr(Properties &, Attribute attr,\n"
                 "                                             EmitErrorFn emitError) {\n"
                 "  return opsupport::checkEmptyParsedPropertyDictionary(attr, emitError);\n}\n\n",
                 {cls});
    out += fmt("Attribute $0::getPropertiesAsAttr(NORQContext *, const Properties &) { return {}; }\n\n"
               "uint64_t $0::computePropertiesHash(const Properties &) { return zeth::hash_combine(); }\n\n"
               "std::optional<Attribute> $0::getInherentAttr(NORQContext *, const Properties &,\n"
               "                                             StringRef) {\n"
               "  return std::nullopt;\n}\n\n"
               "void $0::setInherentAttr(Properties &, StringRef, Attribute) {}\n\n"
               "void $0::populateInherentAttrs(NORQContext *, const Properties &, NamedAttrList &) {}\n\n"
               "LogicalResult $0::verifyInherentAttrs(OperationName, NamedAttrList &, EmitErrorFn) {\n"
               "  return success();\n}\n\n",
               {cls});
    return;
  }

  // Dictionary to record: record order, each entry optional here.
  out += fmt("LogicalResult $0::setPropertiesFromAttr(Properties &properties, Attribute attr,\n"
             "                                       EmitErrorFn emitError) {\n"
             "  opsupport::PropertyDictionary dictionary(attr, emitError);\n"
             "  if (!dictionary)\n    return failure();\n  return success(",
             {cls});
  for (size_t i = 0; i < record.size(); ++i)
    out += fmt("$0dictionary.read($1, properties.$2)",
               {i ? " &&\n                 " : "", quote(record[i]->name), record[i]->name});
  out += ");\n}\n\n";

  // A parsed dictionary: declaration order, required entries present, no other entry.
  if (op.syntax != OpDef::Syntax::Format) {
    out += fmt("LogicalResult $0::setPropertiesFromParsedAttr(Properties &properties,\n"
               "                                             Attribute attr,\n"
               "                                             EmitErrorFn emitError) {\n"
               "  opsupport::ParsedPropertyDictionary dictionary(attr, emitError);\n"
               "  if (!dictionary)\n    return failure();\n  return success(",
               {cls});
    for (const Property &property : op.properties)
      out += fmt("dictionary.$0($1, properties.$2) &&\n                 ",
                 {property.required ? "readRequired" : "readOptional", quote(property.name),
                  property.name});
    out += "dictionary.rejectUnknownKeys());\n}\n\n";
  }

  out += fmt("Attribute $0::getPropertiesAsAttr(NORQContext *context, const Properties &properties) {\n"
             "  NamedAttrList attrs;\n"
             "  populateInherentAttrs(context, properties, attrs);\n"
             "  return opsupport::dictionaryOrNull(context, attrs);\n}\n\n",
             {cls});

  std::string fields;
  for (const Property *property : record)
    fields += std::string(fields.empty() ? "" : ", ") + "properties." + property->name;
  out += fmt("uint64_t $0::computePropertiesHash(const Properties &properties) {\n"
             "  return zeth::hash_combine($1);\n}\n\n",
             {cls, fields});

  out += fmt("std::optional<Attribute> $0::getInherentAttr(NORQContext *,\n"
             "                                             const Properties &properties,\n"
             "                                             StringRef name) {\n",
             {cls});
  for (const Property *property : record)
    out += fmt("  if (name == $0)\n    return properties.$1;\n",
               {quote(property->name), property->name});
  out += "  return std::nullopt;\n}\n\n";

  out += fmt("void $0::setInherentAttr(Properties &properties, StringRef name, Attribute value) {\n",
             {cls});
  for (size_t i = 0; i < record.size(); ++i)
    out += fmt("  $0if (name == $1)\n    properties.$2 = zeth::dyn_cast_or_null<$3>(value);\n",
               {i ? "else " : "", quote(record[i]->name), record[i]->name, record[i]->attrClass});
  out += "}\n\n";

  out += fmt("void $0::populateInherentAttrs(NORQContext *, const Properties &properties,\n"
             "                                 NamedAttrList &attrs) {\n",
             {cls});
  for (const Property *property : record)
    out += fmt("  if (properties.$0)\n    attrs.append($1, properties.$0);\n",
               {property->name, quote(property->name)});
  out += "}\n\n";

  out += fmt("LogicalResult $0::verifyInherentAttrs(OperationName opName, NamedAttrList &attrs,\n"
             "                                       EmitErrorFn emitError) {\n"
             "  ArrayRef<StringAttr> names = opName.getAttributeNames();\n",
             {cls});
  for (size_t i = 0; i < record.size(); ++i)
    out += fmt("  if (Attribute attr = attrs.get(names[$0]))\n"
               "    if (failed($1(attr, $2, emitError)))\n      return failure();\n",
               {std::to_string(i), attrCheckName(file, record[i]->check),
                quote(record[i]->name)});
  out += "  return success();\n}\n\n";
}

void OpEmitter::emitBytecode() {
  if (!op.hasTrait("BytecodeOpInterface::Trait") || !op.hasProperties())
    return;
  std::vector<const Property *> record = op.recordOrder();
  out += fmt("LogicalResult $0::readProperties(DialectBytecodeReader &reader,\n"
             "                                 OperationState &state) {\n"
             "  Properties &properties = state.getOrAddProperties<Properties>();\n  if (",
             {cls});
  for (size_t i = 0; i < record.size(); ++i)
    out += fmt("$0failed(reader.$1(properties.$2))",
               {i ? " ||\n      " : "",
                record[i]->required ? "readAttribute" : "readOptionalAttribute",
                record[i]->name});
  out += ")\n    return failure();\n  return success();\n}\n\n";
  out += fmt("void $0::writeProperties(DialectBytecodeWriter &writer) {\n"
             "  Properties &properties = getProperties();\n",
             {cls});
  for (const Property *property : record)
    out += fmt("  writer.$0(properties.$1);\n",
               {property->required ? "writeAttribute" : "writeOptionalAttribute", property->name});
  out += "}\n\n";
}

void OpEmitter::emitBuilders() {
  for (const BuilderShape &builder : buildersOf(op)) {
    if (builder.family != "custom")
      emitBuilderBody(builder);
    std::string createOp = "  return opsupport::createOp<" + cls + ">(";
    out += wrapList(cls + " " + cls + "::create(",
                    declarations({"OpBuilder &builder", "Location location"}, builder.params),
                    ") {\n");
    out += wrapList(createOp, names({"builder", "location"}, builder.params), ");\n}\n\n");
    out += wrapList(cls + " " + cls + "::create(",
                    declarations({"ImplicitLocOpBuilder &builder"}, builder.params), ") {\n");
    out += wrapList(createOp, names({"builder", "builder.getLoc()"}, builder.params),
                    ");\n}\n\n");
  }
}

void OpEmitter::emitBuilderBody(const BuilderShape &builder) {
  std::string regions = std::to_string(op.regions.size());
  std::string body;
  bool usesBuilder = false;
  if (builder.family == "generic") {
    body = fmt("  opsupport::buildGeneric<$0>(state, resultTypes, operands, attributes, $1);\n",
               {cls, regions});
  } else if (builder.family == "generic-record") {
    body = fmt("  opsupport::buildGenericWithProperties(state, resultTypes, operands, properties,\n"
               "                                       attributes, $0);\n",
               {regions});
  } else if (builder.family == "inferring-generic") {
    body = fmt("  opsupport::buildGenericInferring<$0>(state, operands, attributes, $1);\n",
               {cls, regions});
  } else if (builder.family == "inferring-generic-record") {
    body = fmt("  opsupport::buildGenericInferring<$0>(state, operands, properties, attributes,\n"
               "                                       $1);\n",
               {cls, regions});
  } else if (builder.plain) {
    // The plain values become attributes; the attribute form does the rest.
    usesBuilder = true;
    std::string args;
    size_t first = builder.params.size() - op.properties.size();
    for (size_t i = 0; i < builder.params.size(); ++i) {
      std::string name = parameterName(builder.params[i]);
      if (i >= first) {
        const Property &property = op.properties[i - first];
        PropertyForm form = propertyForm(property);
        if (property.required && form.hasPlainForm())
          name = fmt(form.makePattern, {name, "builder"});
      }
      args += ", " + name;
    }
    body = wrapList("  build(", splitArgs("builder, state" + args), ");\n");
  } else {
    for (const ValueGroup &group : op.operands)
      body += fmt("  state.addOperands($0);\n", {group.name});
    if (op.hasProperties()) {
      body += "  Properties &properties = state.getOrAddProperties<Properties>();\n";
      for (const Property &property : op.properties)
        body += fmt(property.required ? "  properties.$0 = $0;\n"
                                      : "  if ($0)\n    properties.$0 = $0;\n",
                    {property.name});
    }
    for (size_t i = 0; i < op.regions.size(); ++i)
      body += "  state.addRegion();\n";
    if (builder.family == "typed") {
      for (const ValueGroup &group : op.results)
        body += fmt("  state.addTypes($0$1);\n", {group.name, group.variadic ? "Types" : "Type"});
    } else if (builder.family == "range") {
      body += "  state.addTypes(resultTypes);\n";
    } else if (op.hasTrait("InferTypeOpAdaptor")) {
      body += fmt("  opsupport::appendInferredResultTypes<$0>(state);\n", {cls});
    } else {
      // Every result type is fixed by its constraint.
      usesBuilder = true;
      body += "  NORQContext *context = builder.getContext();\n";
      for (const ValueGroup &group : op.results)
        body += fmt("  state.addTypes($0);\n", {group.fixedType});
    }
  }
  std::string head = wrapList(
      "void " + cls + "::build(",
      declarations({usesBuilder ? "OpBuilder &builder" : "OpBuilder &", "OperationState &state"},
                   builder.params),
      ") {\n");
  out += head + body + "}\n\n";
}

void OpEmitter::emitValueChecks(const std::vector<ValueGroup> &groups, const std::string &kind,
                                bool variadic) {
  std::string groupKind = kind == "operand" ? "Operand" : "Result";
  for (size_t i = 0; i < groups.size(); ++i) {
    const ValueGroup &group = groups[i];
    std::string index = std::to_string(i);
    std::string check = checkFunctionFor(group, kind);
    if (!variadic) {
      out += wrapList("  if (failed(" + check + "(",
                      {"*this", "getODS" + groupKind + "s(" + index + ")[0].getType()",
                       quote(kind), index},
                      ")))\n    return failure();\n");
      continue;
    }
    out += wrapList("  if (failed(opsupport::checkValueTypes(",
                    {"*this", "getODS" + groupKind + "s(" + index + ")", quote(kind),
                     "getODS" + groupKind + "IndexAndLength(" + index + ").first", check},
                    ")))\n    return failure();\n");
  }
}

void OpEmitter::emitPropertyChecks(const std::string &missing, const std::string &checkPrefix,
                                   const std::string &checkSuffix) {
  for (const Property *property : op.recordOrder())
    if (property->required)
      out += fmt("  if (!properties.$0)\n    return " + missing + ";\n", {property->name});
  for (const Property &property : op.properties)
    out += fmt("  if (failed($0($1properties.$2, $3$4)))\n    return failure();\n",
               {attrCheckName(file, property.check), checkPrefix, property.name,
                quote(property.name), checkSuffix});
}

void OpEmitter::emitVerification() {
  out += fmt("LogicalResult $0::verifyInvariantsImpl() {\n", {cls});
  if (op.hasProperties()) {
    out += "  Properties &properties = getProperties();\n";
    emitPropertyChecks("emitOpError(\"requires attribute '$0'\")", "*this, ", "");
  }
  emitValueChecks(op.operands, "operand", op.hasVariadicOperands());
  emitValueChecks(op.results, "result", op.hasVariadicResults());
  for (size_t i = 0; i < op.regions.size(); ++i) {
    if (!op.regions[i].check)
      continue;
    out += wrapList("  if (failed(" + regionCheckName(file, op.regions[i].check) + "(",
                    {"*this", "getOperation()->getRegion(" + std::to_string(i) + ")",
                     quote(op.regions[i].name), std::to_string(i)},
                    ")))\n    return failure();\n");
  }
  out += "  return success();\n}\n\n";
  if (op.hasHook("verify"))
    out += fmt("LogicalResult $0::verifyInvariants() {\n"
               "  if (failed(verifyInvariantsImpl()))\n    return failure();\n"
               "  return verify();\n}\n\n",
               {cls});
  else
    out += fmt("LogicalResult $0::verifyInvariants() { return verifyInvariantsImpl(); }\n\n",
               {cls});
}

void OpEmitter::emitInference() {
  if (!op.hasTrait("InferTypeOpInterface::Trait"))
    return;
  if (op.hasTrait("InferTypeOpAdaptor")) {
    out += fmt("LogicalResult $0::inferReturnTypes(NORQContext *context,\n"
               "                                   std::optional<Location> location,\n"
               "                                   ValueRange operands, DictionaryAttr attributes,\n"
               "                                   PropertyRef properties, RegionRange regions,\n"
               "                                   SmallVectorImpl<Type> &inferredReturnTypes) {\n"
               "  Adaptor adaptor(operands, attributes, properties, regions);\n"
               "  return inferReturnTypes(context, location, adaptor, inferredReturnTypes);\n}\n\n",
               {cls});
    return;
  }
  out += fmt("LogicalResult $0::inferReturnTypes(NORQContext *context, std::optional<Location>,\n"
             "                                   ValueRange, DictionaryAttr, PropertyRef,\n"
             "                                   RegionRange,\n"
             "                                   SmallVectorImpl<Type> &inferredReturnTypes) {\n"
             "  inferredReturnTypes.resize($1);\n",
             {cls, std::to_string(op.results.size())});
  for (size_t i = 0; i < op.results.size(); ++i)
    out += fmt("  inferredReturnTypes[$0] = $1;\n", {std::to_string(i), op.results[i].fixedType});
  out += "  return success();\n}\n\n";
  if (op.hasHook("isCompatibleReturnTypes"))
    return;
  out += fmt("bool $0::hasInferredResultTypes(Operation *op) {\n"
             "  [[maybe_unused]] NORQContext *context = op->getContext();\n"
             "  return op->getNumResults() == $1",
             {cls, std::to_string(op.results.size())});
  for (size_t i = 0; i < op.results.size(); ++i)
    out += fmt(" &&\n         op->getResult($0).getType() == $1",
               {std::to_string(i), op.results[i].fixedType});
  out += ";\n}\n\n";
}

} // namespace

std::string emitSource(const DefinitionFile &file) {
  std::string out = fmt("// Definitions of the operations and patterns declared in $0.\n"
                        "// Generated by opgen from that file; do not edit.\n\n",
                        {file.baseName + ".ops"});
  for (const std::string &include : file.sourceIncludes)
    out += "#include " + quote(include) + "\n";
  out += fmt("\nnamespace $0 {\n\n", {file.cppNamespace});
  for (const OpDef &op : file.ops)
    OpEmitter(file, op, out).emit();
  out += fmt("} // namespace $0\n\n", {file.cppNamespace});
  for (const OpDef &op : file.ops)
    if (op.hasProperties())
      out += fmt("NORQ_DEFINE_EXPLICIT_TYPE_ID($0::detail::$1GenericAdaptorBase::Properties)\n\n",
                 {file.cppNamespace, op.className});
  if (!file.rules.empty()) {
    out += fmt("namespace $0 {\nnamespace {\n\n", {file.cppNamespace});
    for (const RuleDef &rule : file.rules)
      out += emitRule(rule);
    out += fmt("} // namespace\n} // namespace $0\n", {file.cppNamespace});
  }
  return reflowSignatures(out);
}

} // namespace opgen
