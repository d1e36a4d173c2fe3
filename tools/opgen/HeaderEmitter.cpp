// Writes the declarations include (`<Name>.h.inc`): for each operation its adaptor base with
// the properties record, the generic adaptor template, the adaptor, and the operation class.
// Only trivial accessors are defined here; everything else is declared and defined in the
// definitions include, so the public header needs nothing but the framework.
#include "Emitters.h"

#include <algorithm>

namespace opgen {
namespace {

void emitAdaptorBase(const OpDef &op, std::string &out) {
  std::string base = op.className + "GenericAdaptorBase";
  out += "namespace detail {\n";
  out += fmt("/// What an adaptor of $0 knows besides its operands.\n", {op.className});
  out += fmt("class $0 {\npublic:\n", {base});
  if (op.hasProperties()) {
    out += "  /// The inherent attributes, in record order (alphabetical).\n";
    out += "  struct Properties {\n";
    for (const Property *property : op.recordOrder())
      out += fmt("    $0 $1;\n", {property->attrClass, property->name});
    out += "    bool operator==(const Properties &other) const = default;\n  };\n\n";
  } else {
    out += "  using Properties = EmptyProperties;\n\n";
  }
  out += wrapList("  " + base + "(",
                  {"DictionaryAttr attrs", "const Properties &properties",
                   "RegionRange regions = {}"},
                  ");\n");
  out += wrapList("  " + base + "(",
                  {"DictionaryAttr attrs", "PropertyRef properties", "RegionRange regions = {}"},
                  ");\n");
  out += fmt("  explicit $0(Operation *op);\n\n", {base});
  out += "  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned index,\n"
         "                                                           unsigned numOperandsInAll);\n";
  out += "  const Properties &getProperties() const { return properties; }\n"
         "  DictionaryAttr getAttributes() const { return adaptorAttrs; }\n"
         "  std::optional<OperationName> getOperationNameIfKnown() const;\n"
         "  RegionRange getRegions() const { return adaptorRegions; }\n";
  for (size_t i = 0; i < op.regions.size(); ++i)
    out += fmt("  Region &get$0() const { return *adaptorRegions[$1]; }\n",
               {camel(op.regions[i].name), std::to_string(i)});
  for (const Property &property : op.properties) {
    PropertyForm form = propertyForm(property);
    std::string name = camel(property.name);
    out += fmt("  $0 get$1Attr() const { return properties.$2; }\n",
               {form.attrClass, name, property.name});
    if (!form.hasPlainForm() && property.required)
      out += fmt("  $0 get$1() const { return properties.$2; }\n",
                 {form.attrClass, name, property.name});
    else if (!form.hasPlainForm())
      out += fmt(
          "  std::optional<$0> get$1() const {\n"
          "    if (properties.$2)\n      return properties.$2;\n    return std::nullopt;\n  }\n",
          {form.attrClass, name, property.name});
    else if (property.required)
      out += fmt("  $0 get$1() const { return $2; }\n",
                 {form.plainType, name, fmt(form.readPattern, {"properties." + property.name})});
    else
      out += fmt("  std::optional<$0> get$1() const;\n", {form.plainType, name});
  }
  out += "\nprotected:\n  DictionaryAttr adaptorAttrs;\n  std::optional<OperationName> adaptorOpName;\n"
         "  Properties properties;\n  RegionRange adaptorRegions;\n};\n} // namespace detail\n\n";
}

void emitGenericAdaptor(const OpDef &op, std::string &out) {
  std::string name = op.className + "GenericAdaptor";
  std::string base = "detail::" + op.className + "GenericAdaptorBase";
  out += fmt("/// The operands of $0 as any range (values, or constants when folding), with\n"
             "/// what its adaptor base knows.\n",
             {op.className});
  out += fmt("template <typename RangeT>\nclass $0 : public $1 {\n", {name, base});
  out += "  using ValueT = std::remove_cvref_t<decltype(std::declval<RangeT>()[0])>;\n\npublic:\n";
  out += fmt("  $0(RangeT values, DictionaryAttr attrs, const Properties &properties,\n"
             "     RegionRange regions = {})\n"
             "      : $1(attrs, properties, regions),\n"
             "        adaptorOperands(values) {}\n"
             "  $0(RangeT values, DictionaryAttr attrs, PropertyRef properties,\n"
             "     RegionRange regions = {})\n"
             "      : $1(attrs, properties, regions),\n"
             "        adaptorOperands(values) {}\n"
             "  template <typename LateInst = $2,\n"
             "            typename = std::enable_if_t<std::is_same_v<LateInst, $2>>>\n"
             "  $0(RangeT values, LateInst op)\n"
             "      : $1(op.getOperation()), adaptorOperands(values) {}\n\n",
             {name, base, op.className});
  out += "  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned index) {\n"
         "    return Base::getODSOperandIndexAndLength(index, unsigned(adaptorOperands.size()));\n"
         "  }\n"
         "  RangeT getODSOperands(unsigned index) {\n"
         "    auto [start, length] = getODSOperandIndexAndLength(index);\n"
         "    return adaptorOperands.slice(start, length);\n"
         "  }\n"
         "  RangeT getOperands() { return adaptorOperands; }\n";
  for (size_t i = 0; i < op.operands.size(); ++i) {
    const ValueGroup &group = op.operands[i];
    // A sole group called "operands" is the whole range, which `getOperands` already gives.
    if (group.name == "operands" && op.operands.size() == 1)
      continue;
    if (group.variadic)
      out += fmt("  RangeT get$0() { return getODSOperands($1); }\n",
                 {camel(group.name), std::to_string(i)});
    else
      out += fmt("  ValueT get$0() { return getODSOperands($1)[0]; }\n",
                 {camel(group.name), std::to_string(i)});
  }
  out += fmt("\nprivate:\n  using Base = $0;\n  RangeT adaptorOperands;\n};\n\n", {base});
}

void emitAdaptor(const OpDef &op, std::string &out) {
  out += fmt("/// The operands of $0 as values.\n"
             "class $0Adaptor : public $0GenericAdaptor<ValueRange> {\npublic:\n"
             "  using $0GenericAdaptor::$0GenericAdaptor;\n"
             "  $0Adaptor($0 op);\n"
             "  /// Tests the properties, reporting at `loc`.\n"
             "  LogicalResult verify(Location loc);\n};\n\n",
             {op.className});
}

void emitAccessors(const OpDef &op, std::string &out) {
  out += "  // Operands, results and regions.\n";
  if (op.hasVariadicOperands())
    out += "  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned index);\n";
  else
    out += "  std::pair<unsigned, unsigned> getODSOperandIndexAndLength(unsigned index) {\n"
           "    return {index, 1};\n  }\n";
  out += "  OperandRange getODSOperands(unsigned index) {\n"
         "    auto [start, length] = getODSOperandIndexAndLength(index);\n"
         "    return getOperation()->getOperands().slice(start, length);\n  }\n";
  if (op.hasVariadicResults())
    out += "  std::pair<unsigned, unsigned> getODSResultIndexAndLength(unsigned index);\n";
  else
    out += "  std::pair<unsigned, unsigned> getODSResultIndexAndLength(unsigned index) {\n"
           "    return {index, 1};\n  }\n";
  out += "  ResultRange getODSResults(unsigned index) {\n"
         "    auto [start, length] = getODSResultIndexAndLength(index);\n"
         "    return getOperation()->getResults().slice(start, length);\n  }\n";
  for (size_t i = 0; i < op.operands.size(); ++i) {
    const ValueGroup &group = op.operands[i];
    std::string name = camel(group.name), index = std::to_string(i);
    if (!group.variadic) {
      out += fmt("  Value get$0() { return getODSOperands($1)[0]; }\n", {name, index});
      continue;
    }
    out += fmt("  OperandRange get$0() { return getODSOperands($1); }\n"
               "  MutableOperandRange get$0Mutable() {\n"
               "    auto [start, length] = getODSOperandIndexAndLength($1);\n"
               "    return MutableOperandRange(getOperation(), start, length);\n  }\n",
               {name, index});
  }
  for (size_t i = 0; i < op.results.size(); ++i) {
    const ValueGroup &group = op.results[i];
    // A single result called "result" is reached through the result trait's `getResult`.
    if (group.name == "result" && op.results.size() == 1 && !group.variadic)
      continue;
    out += fmt(group.variadic ? "  ResultRange get$0() { return getODSResults($1); }\n"
                              : "  Value get$0() { return getODSResults($1)[0]; }\n",
               {camel(group.name), std::to_string(i)});
  }
  for (size_t i = 0; i < op.regions.size(); ++i)
    out += fmt("  Region &get$0() { return getOperation()->getRegion($1); }\n",
               {camel(op.regions[i].name), std::to_string(i)});

  if (!op.hasProperties())
    return;
  out += "\n  // Properties.\n"
         "  Properties &getProperties() { return getOperation()->getProperties<Properties>(); }\n";
  for (const Property &property : op.properties) {
    PropertyForm form = propertyForm(property);
    std::string name = camel(property.name);
    out += fmt("  $0 get$1Attr() { return getProperties().$2; }\n"
               "  void set$1Attr($0 value) { getProperties().$2 = value; }\n",
               {form.attrClass, name, property.name});
    if (!form.hasPlainForm()) {
      // An optional attribute without a plain form reads as the attribute, or nothing.
      out += fmt(property.required ? "  $0 get$1() { return getProperties().$2; }\n"
                                   : "  std::optional<$0> get$1() {\n"
                                     "    if (getProperties().$2)\n"
                                     "      return getProperties().$2;\n"
                                     "    return std::nullopt;\n  }\n",
                 {form.attrClass, name, property.name});
      continue;
    }
    std::string param = form.paramType + (form.paramType.back() == '&' ? "" : " ");
    if (property.required)
      out += fmt("  $0 get$1() { return $2; }\n"
                 "  void set$1($3value);\n",
                 {form.plainType, name, fmt(form.readPattern, {"getProperties()." + property.name}),
                  param});
    else
      out += fmt("  std::optional<$0> get$1();\n"
                 "  void set$1(std::optional<$0> value);\n",
                 {form.plainType, name});
  }
}

void emitPropertyHooks(const OpDef &op, std::string &out) {
  out += "\n  // Conversions of the properties record.\n"
         "  static ArrayRef<StringRef> getAttributeNames();\n"
         "  static LogicalResult setPropertiesFromAttr(Properties &properties, Attribute attr,\n"
         "                                             EmitErrorFn emitError);\n";
  if (op.syntax != OpDef::Syntax::Format)
    out += "  static LogicalResult setPropertiesFromParsedAttr(Properties &properties,\n"
           "                                                   Attribute attr,\n"
           "                                                   EmitErrorFn emitError);\n";
  out += "  static Attribute getPropertiesAsAttr(NORQContext *context, const Properties &properties);\n"
         "  static uint64_t computePropertiesHash(const Properties &properties);\n"
         "  static std::optional<Attribute> getInherentAttr(NORQContext *context,\n"
         "                                                  const Properties &properties,\n"
         "                                                  StringRef name);\n"
         "  static void setInherentAttr(Properties &properties, StringRef name, Attribute value);\n"
         "  static void populateInherentAttrs(NORQContext *context, const Properties &properties,\n"
         "                                    NamedAttrList &attrs);\n"
         "  static LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attrs,\n"
         "                                           EmitErrorFn emitError);\n";
  if (op.hasTrait("BytecodeOpInterface::Trait") && op.hasProperties())
    out += "  static LogicalResult readProperties(DialectBytecodeReader &reader,\n"
           "                                      OperationState &state);\n"
           "  void writeProperties(DialectBytecodeWriter &writer);\n";
}

void emitBuilders(const OpDef &op, std::string &out) {
  out += "\n  // Builders, each with its two create functions.\n";
  for (const BuilderShape &builder : buildersOf(op)) {
    std::vector<std::string> build{"OpBuilder &builder", "OperationState &state"};
    std::vector<std::string> create{"OpBuilder &builder", "Location location"};
    std::vector<std::string> implicitCreate{"ImplicitLocOpBuilder &builder"};
    for (const std::string &param : builder.params) {
      build.push_back(param);
      create.push_back(param);
      implicitCreate.push_back(param);
    }
    out += wrapList("  static void build(", build, ");\n");
    out += wrapList("  static " + op.className + " create(", create, ");\n");
    out += wrapList("  static " + op.className + " create(", implicitCreate, ");\n");
  }
}

void emitHooks(const OpDef &op, std::string &out) {
  out += "\n  // Verification.\n"
         "  LogicalResult verifyInvariantsImpl();\n"
         "  LogicalResult verifyInvariants();\n";
  if (op.hasHook("verify"))
    out += "  LogicalResult verify();\n";
  if (op.syntax != OpDef::Syntax::Generic)
    out += "\n  // Syntax.\n"
           "  static ParseResult parse(OpAsmParser &parser, OperationState &result);\n"
           "  void print(OpAsmPrinter &printer);\n";
  bool folds = op.hasHook("fold") || op.hasHook("fold-results") || op.hasHook("canonicalize");
  if (folds)
    out += "\n  // Folding and canonicalization.\n";
  if (op.hasHook("fold"))
    out += "  OpFoldResult fold(FoldAdaptor adaptor);\n";
  if (op.hasHook("fold-results"))
    out += "  LogicalResult fold(FoldAdaptor adaptor, SmallVectorImpl<OpFoldResult> &results);\n";
  if (op.hasHook("canonicalize"))
    out += "  static void getCanonicalizationPatterns(RewritePatternSet &patterns,\n"
           "                                          NORQContext *context);\n";
  bool infers = op.hasTrait("InferTypeOpInterface::Trait");
  if (infers) {
    out += "\n  // Result types.\n"
           "  static LogicalResult inferReturnTypes(NORQContext *context,\n"
           "                                        std::optional<Location> location,\n"
           "                                        ValueRange operands, DictionaryAttr attributes,\n"
           "                                        PropertyRef properties, RegionRange regions,\n"
           "                                        SmallVectorImpl<Type> &inferredReturnTypes);\n";
    if (op.hasTrait("InferTypeOpAdaptor"))
      out += "  static LogicalResult inferReturnTypes(NORQContext *context,\n"
             "                                        std::optional<Location> location,\n"
             "                                        Adaptor adaptor,\n"
             "                                        SmallVectorImpl<Type> &inferredReturnTypes);\n";
    else if (!op.hasHook("isCompatibleReturnTypes"))
      out += "  /// Whether the result types are the fixed ones, compared without a list.\n"
             "  static bool hasInferredResultTypes(Operation *op);\n";
  }
  if (op.hasHook("isCompatibleReturnTypes"))
    out += "  static bool isCompatibleReturnTypes(TypeRange inferred, TypeRange declared);\n";
  if (op.hasHook("getAsmResultNames"))
    out += "  void getAsmResultNames(OpAsmSetValueNameFn setNameFn);\n";
  if (op.hasTrait("MemoryEffectOpInterface::Trait")) {
    if (op.hasHook("getEffects"))
      out += "  void getEffects(MemoryEffectOpInterface::EffectList &effects);\n";
    else
      out += "  /// No memory effects.\n"
             "  void getEffects(MemoryEffectOpInterface::EffectList &) {}\n";
  }
  if (!op.methods.empty()) {
    out += "\n";
    for (const std::string &method : op.methods)
      out += "  " + method + (method.back() == ';' || method.back() == '}' ? "\n" : ";\n");
  }
}

void emitOpClass(const OpDef &op, std::string &out) {
  out += "/// " + op.summary + "\n";
  out += fmt("class $0 : public Op<$0", {op.className});
  for (const std::string &trait : op.traits)
    out += ",\n    " + trait;
  out += "> {\npublic:\n  using Op::Op;\n  using Op::verifyInvariants;\n";
  out += fmt("  using Adaptor = $0Adaptor;\n"
             "  template <typename RangeT> using GenericAdaptor = $0GenericAdaptor<RangeT>;\n"
             "  using FoldAdaptor = GenericAdaptor<ArrayRef<Attribute>>;\n"
             "  using Properties = detail::$0GenericAdaptorBase::Properties;\n\n"
             "  static StringRef getOperationName() { return $1; }\n\n",
             {op.className, quote(op.operationName)});
  emitAccessors(op, out);
  emitPropertyHooks(op, out);
  emitBuilders(op, out);
  emitHooks(op, out);
  out += "};\n\n";
}

} // namespace

std::string emitHeader(const DefinitionFile &file) {
  std::string out = fmt("// Declarations of the operations defined in $0.\n"
                        "// Generated by opgen from that file; do not edit.\n"
                        "#pragma once\n\n",
                        {file.baseName + ".ops"});
  for (const std::string &include : file.headerIncludes)
    out += "#include " + quote(include) + "\n";
  out += "\n#include <optional>\n#include <type_traits>\n#include <utility>\n\n";
  out += fmt("namespace $0 {\n\n", {file.cppNamespace});
  for (const OpDef &op : file.ops)
    out += "class " + op.className + ";\n";
  out += "\n";
  for (const OpDef &op : file.ops) {
    emitAdaptorBase(op, out);
    emitGenericAdaptor(op, out);
    emitAdaptor(op, out);
    emitOpClass(op, out);
  }
  out += fmt("} // namespace $0\n", {file.cppNamespace});
  // Each properties record has a fixed identity of its own, defined with the classes.
  for (const OpDef &op : file.ops)
    if (op.hasProperties())
      out += fmt("\nNORQ_DECLARE_EXPLICIT_TYPE_ID($0::detail::$1GenericAdaptorBase::Properties)\n",
                 {file.cppNamespace, op.className});
  return reflowSignatures(out);
}

std::string emitOperationList(const std::vector<DefinitionFile> &files,
                              const std::string &macroName,
                              const std::vector<std::string> &headerNames) {
  std::vector<std::string> classes;
  for (const DefinitionFile &file : files)
    for (const OpDef &op : file.ops)
      classes.push_back(op.className);
  std::sort(classes.begin(), classes.end());
  std::string out = "// The operation classes of every definition file, and the list of them in\n"
                    "// alphabetical order of class name. Generated by opgen; do not edit.\n"
                    "#pragma once\n\n";
  for (const std::string &header : headerNames)
    out += "#include " + quote(header) + "\n";
  out += "\n#define " + macroName;
  for (size_t i = 0; i < classes.size(); ++i)
    out += (i ? ", \\\n    " : " \\\n    ") + classes[i];
  return out + "\n";
}

} // namespace opgen
