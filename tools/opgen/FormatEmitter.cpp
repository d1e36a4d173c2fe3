// Writes the parser and printer of an operation whose syntax is a declarative format.
//
// Printing: after the operation name each element is preceded by one blank, except a comma
// and the attribute dictionary (which writes its own blank when it is not empty). Parsing
// reads the elements in order, refuses a dictionary entry that repeats an attribute the format
// read before it, checks the properties found in the dictionary with their shared checks (both
// reported at the dictionary, with the operation's prefix), then adds the result types and
// resolves the operands.
#include "Emitters.h"

#include <cstdlib>
#include <iostream>

namespace opgen {
namespace {

// Turns one operation's format into the text of its C++ `parse` and `print` methods.
// `FormatParser` first walks the format to declare the variables of the generated function, then
// walks it again for the parsing steps, and finally writes the result types and operand resolution
// from what the two walks recorded. `FormatPrinter` gathers the attribute names that the
// dictionary must leave out, then writes the output statements in one walk. Both recurse into
// optional groups and build up state as they go, so an object serves a single `emit` call. A
// format that cannot be turned into a parser ends the process through `fail`.
const char *punctuationParser(const std::string &literal) {
  static const std::pair<const char *, const char *> table[] = {
      {",", "Comma"},  {":", "Colon"},   {"->", "Arrow"},  {"=", "Equal"},
      {"(", "LParen"}, {")", "RParen"},  {"[", "LSquare"}, {"]", "RSquare"},
      {"<", "Less"},   {">", "Greater"}, {"{", "LBrace"},  {"}", "RBrace"},
      {"?", "Question"}, {"*", "Star"}};
  for (const auto &[text, name] : table)
    if (literal == text)
      return name;
  // Null means the literal is not punctuation; `literalParser` then treats it as a keyword.
  return nullptr;
}

/// The parse call for a literal; `optional` asks for the parseOptional form.
std::string literalParser(const std::string &literal, bool optional) {
  // The pieces join into a method name: `->` gives `parser.parseArrow()`, or
  // `parser.parseOptionalArrow()` when optional, while a word such as `to` gives
  // `parser.parseKeyword("to")`.
  std::string prefix = optional ? "parseOptional" : "parse";
  if (const char *name = punctuationParser(literal))
    return "parser." + prefix + name + "()";
  return "parser." + prefix + "Keyword(" + quote(literal) + ")";
}

void fail(const OpDef &op, const std::string &message) {
  std::cerr << op.loc.file << ":" << op.loc.line << ": error: " << op.className << ": " << message
            << "\n";
  // Does not return, so callers carry on without an error path: in `emitResolution`, for instance,
  // an empty `type` never reaches the code that uses it.
  std::exit(1);
}

class FormatParser {
public:
  FormatParser(const DefinitionFile &file, const OpDef &op) : file(file), op(op) {}

  std::string emit() {
    // Must come first: it fills `declarations`, `parsedTypes` and `allOperands`, which the result
    // types, the resolution and the final text depend on.
    collect(op.format);
    std::string steps;
    emitElements(op.format, "  ", steps);
    std::string out = fmt("ParseResult $0::parse(OpAsmParser &parser, OperationState &result) {\n",
                          {op.className});
    // Kept apart from the steps because types and operands can only be settled once the whole
    // syntax has been read: a type may stand after the operands it belongs to.
    std::string tail;
    emitResultTypes(tail);
    emitResolution(tail);
    // The generated local is declared only when some expression uses it, so that other parsers do
    // not carry an unused variable. The test is textual and looks for `context` right after an
    // opening parenthesis, as in `get(context)`.
    if (usesContext(steps + tail))
      out += "  NORQContext *context = parser.getContext();\n";
    out += declarations + steps + tail + "  return success();\n}\n\n";
    return out;
  }

private:
  static bool usesContext(const std::string &code) {
    return code.find("(context") != std::string::npos;
  }

  /// Declares the variables the elements fill.
  void collect(const std::vector<FormatElement> &elements) {
    for (const FormatElement &element : elements) {
      switch (element.kind) {
      case FormatElement::Operand: {
        const ValueGroup *group = op.findOperand(element.text);
        // A variadic group also records where its list starts, which the generated
        // `resolveOperands` call takes when it matches the list against a list of types.
        if (group->variadic)
          declarations += fmt("  SmallVector<OpAsmParser::UnresolvedOperand, 4> $0Operands;\n"
                              "  SMLoc $0OperandsLoc;\n",
                              {element.text});
        else
          declarations += fmt("  OpAsmParser::UnresolvedOperand $0Operand;\n", {element.text});
        break;
      }
      case FormatElement::AllOperands:
        declarations += "  SmallVector<OpAsmParser::UnresolvedOperand, 4> allOperands;\n"
                        "  SMLoc allOperandsLoc;\n";
        allOperands = true;
        break;
      case FormatElement::Attribute:
        // Left without a value on purpose: when an optional group is absent the variable stays
        // null, and the dictionary's test for repeated attributes relies on that.
        declarations += fmt("  $0 $1Attr;\n", {op.findProperty(element.text)->attrClass,
                                               element.text});
        break;
      case FormatElement::TypeOf: {
        const ValueGroup *group = op.findValueGroup(element.text);
        if (group->variadic)
          declarations += fmt("  SmallVector<Type, 4> $0Types;\n", {element.text});
        else
          declarations += fmt("  $0 $1Type;\n",
                              {element.typeClass.empty() ? "Type" : element.typeClass,
                               element.text});
        parsedTypes.push_back(element.text);
        break;
      }
      case FormatElement::AttrDict:
        declarations += "  SMLoc attrDictLoc;\n";
        break;
      case FormatElement::Optional:
        // Variables of an optional group are declared at function level too, because the code
        // after the group's `if` block still reads them, for example to resolve its operands.
        collect(element.children);
        break;
      case FormatElement::Literal:
        break;
      }
    }
  }

  bool hasParsedType(const std::string &name) const {
    for (const std::string &parsed : parsedTypes)
      if (parsed == name)
        return true;
    return false;
  }

  // `call` must be an expression that converts to true on failure, as the parser's results do.
  // Each step therefore leaves the generated function at the first error.
  void emitStep(const std::string &call, const std::string &indent, std::string &out) {
    out += indent + "if (" + call + ")\n" + indent + "  return failure();\n";
  }

  void emitElement(const FormatElement &element, const std::string &indent, std::string &out) {
    switch (element.kind) {
    case FormatElement::Literal:
      emitStep(literalParser(element.text, false), indent, out);
      break;
    case FormatElement::Operand:
      if (op.findOperand(element.text)->variadic) {
        out += fmt("$0$1OperandsLoc = parser.getCurrentLocation();\n", {indent, element.text});
        emitStep(fmt("parser.parseOperandList($0Operands)", {element.text}), indent, out);
      } else {
        emitStep(fmt("parser.parseOperand($0Operand)", {element.text}), indent, out);
      }
      break;
    case FormatElement::AllOperands:
      out += indent + "allOperandsLoc = parser.getCurrentLocation();\n";
      emitStep("parser.parseOperandList(allOperands)", indent, out);
      break;
    case FormatElement::Attribute: {
      // The dictionary is tested against the attributes read before it.
      if (dictEmitted)
        fail(op, "the format reads the attribute '" + element.text + "' after attr-dict");
      attrsBeforeDict.push_back(element.text);
      PropertyForm form = propertyForm(*op.findProperty(element.text));
      // Some attribute classes are printed without a type that the parser needs; the expected type
      // is then passed as a further argument. With an empty `parseType` the call is just
      // `parser.parseAttribute(nameAttr)`.
      std::string type = form.parseType.empty() ? "" : ", " + fmt(form.parseType, {"context"});
      emitStep(fmt("parser.parseAttribute($0Attr$1)", {element.text, type}), indent, out);
      // Goes straight to the properties record rather than to `result.attributes`, so the checks
      // written after the dictionary look at dictionary entries and not at this value.
      out += fmt("$0result.getOrAddProperties<Properties>().$1 = $1Attr;\n",
                 {indent, element.text});
      break;
    }
    case FormatElement::TypeOf: {
      const ValueGroup *group = op.findValueGroup(element.text);
      if (group->variadic)
        emitStep(fmt("parser.parseTypeList($0Types)", {element.text}), indent, out);
      else
        emitStep(fmt("parser.parseType($0Type)", {element.text}), indent, out);
      break;
    }
    case FormatElement::AttrDict:
      out += indent + "attrDictLoc = parser.getCurrentLocation();\n";
      emitStep(attrDictParser(), indent, out);
      emitAttrDictChecks(indent, out);
      dictEmitted = true;
      break;
    case FormatElement::Optional:
      emitOptional(element, indent, out);
      break;
    }
  }

  /// The dictionary's parse; an entry that repeats an attribute the format has read fails
  /// (an attribute of an optional group counts only when the group was there).
  std::string attrDictParser() const {
    if (attrsBeforeDict.empty())
      return "parser.parseOptionalAttrDict(result.attributes)";
    std::string names;
    // For attributes `value` and `error` this gives `valueAttr ? StringRef("value") : StringRef(),
    // errorAttr ? StringRef("error") : StringRef()`. The choice is made when the generated parser
    // runs, since an optional group may or may not have been read.
    for (const std::string &name : attrsBeforeDict)
      names += fmt("$0$1Attr ? StringRef($2) : StringRef()",
                   {names.empty() ? "" : ", ", name, quote(name)});
    return "parser.parseOptionalAttrDict(result, {" + names + "})";
  }

  /// Each property that the parsed dictionary holds passes its shared check.
  void emitAttrDictChecks(const std::string &indent, std::string &out) {
    if (op.properties.empty())
      return;
    // The extra braces keep `emitError` local to the checks, apart from the names the other steps
    // use.
    out += fmt("$0{\n$0  opsupport::OpErrorAt emitError(parser, attrDictLoc, getOperationName());\n",
               {indent});
    // A property missing from the dictionary gives a null `attr` and is passed over; whether a
    // required one is present is not decided here.
    for (const Property &property : op.properties)
      out += fmt("$0  if (Attribute attr = result.attributes.get($1))\n"
                 "$0    if (failed($2(attr, $1, emitError)))\n"
                 "$0      return failure();\n",
                 {indent, quote(property.name), attrCheckName(file, property.check)});
    out += indent + "}\n";
  }

  void emitOptional(const FormatElement &group, const std::string &indent, std::string &out) {
    // Presence is decided by the first child, not by `anchor`, which only the printer consults.
    // The group must have at least one child.
    const FormatElement &first = group.children.front();
    std::vector<FormatElement> rest(group.children.begin() + 1, group.children.end());
    if (first.kind == FormatElement::Literal) {
      // The optional form of the literal consumes it when present and otherwise reports nothing: a
      // group starting with `:` opens with `if (succeeded(parser.parseOptionalColon())) {`.
      out += fmt("$0if (succeeded($1)) {\n", {indent, literalParser(first.text, true)});
    } else if (first.kind == FormatElement::Operand && op.findOperand(first.text)->variadic) {
      // The list is parsed outside the `if`, since an empty operand list is valid and is itself
      // the sign that the group is absent.
      emitElement(first, indent, out);
      out += fmt("$0if (!$1Operands.empty()) {\n", {indent, first.text});
    } else {
      fail(op, "an optional group must begin with a literal or a variadic operand group");
    }
    // The first child has already been parsed by the condition, so only the rest goes into the
    // block.
    emitElements(rest, indent + "  ", out);
    out += indent + "}\n";
  }

  void emitElements(const std::vector<FormatElement> &elements, const std::string &indent,
                    std::string &out) {
    for (const FormatElement &element : elements)
      emitElement(element, indent, out);
  }

  void emitResultTypes(std::string &out) {
    // Follows the declaration order of the results, whatever order the format writes their types
    // in. A type read from the text takes precedence over the fixed one.
    for (const ValueGroup &group : op.results) {
      if (hasParsedType(group.name))
        out += fmt("  result.addTypes($0$1);\n", {group.name, group.variadic ? "Types" : "Type"});
      else if (!group.fixedType.empty())
        out += fmt("  result.addTypes($0);\n", {group.fixedType});
      else
        fail(op, "the format gives no type for the result group '" + group.name + "'");
    }
  }

  void emitResolution(std::string &out) {
    // With `operands` in the format, the values arrive as one flat list, so the types are laid out
    // as one list in the same order: the declared order of the groups.
    if (allOperands) {
      out += "  SmallVector<Type, 4> allOperandTypes;\n";
      for (const ValueGroup &group : op.operands) {
        if (hasParsedType(group.name) && group.variadic)
          out += fmt("  allOperandTypes.append($0Types.begin(), $0Types.end());\n", {group.name});
        else if (hasParsedType(group.name))
          out += fmt("  allOperandTypes.push_back($0Type);\n", {group.name});
        else if (!group.fixedType.empty() && !group.variadic)
          out += fmt("  allOperandTypes.push_back($0);\n", {group.fixedType});
        else
          fail(op, "the format gives no type for the operand group '" + group.name + "'");
      }
      emitStep("parser.resolveOperands(allOperands, allOperandTypes, allOperandsLoc,\n"
               "                             result.operands)",
               "  ", out);
      return;
    }
    // Walks the declared groups rather than the format, so `result.operands` ends up in
    // declaration order even if the syntax names the groups in another.
    for (const ValueGroup &group : op.operands) {
      std::string type;
      if (hasParsedType(group.name))
        type = group.name + (group.variadic ? "Types" : "Type");
      else if (!group.fixedType.empty())
        type = group.fixedType;
      else
        fail(op, "the format gives no type for the operand group '" + group.name + "'");
      // Three cases: one operand with one type; a list with a list of types, where the location is
      // passed along; and a list whose values share one fixed type, which needs no matching of
      // lengths.
      if (!group.variadic)
        emitStep(fmt("parser.resolveOperand($0Operand, $1, result.operands)", {group.name, type}),
                 "  ", out);
      else if (hasParsedType(group.name))
        emitStep(fmt("parser.resolveOperands($0Operands, $1, $0OperandsLoc, result.operands)",
                     {group.name, type}),
                 "  ", out);
      else
        emitStep(fmt("parser.resolveOperands($0Operands, $1, result.operands)", {group.name, type}),
                 "  ", out);
    }
  }

  const DefinitionFile &file;
  const OpDef &op;
  std::string declarations;
  std::vector<std::string> parsedTypes;
  // Filled in emission order, including attributes inside optional groups, and read when
  // `attr-dict` is reached.
  std::vector<std::string> attrsBeforeDict;
  bool dictEmitted = false;
  bool allOperands = false;
};

class FormatPrinter {
public:
  // The names are collected before anything is emitted, so the list is complete wherever the
  // dictionary stands in the format.
  explicit FormatPrinter(const OpDef &op) : op(op) { collectElided(op.format); }

  std::string emit() {
    std::string body;
    emitElements(op.format, "  ", body);
    return fmt("void $0::print(OpAsmPrinter &printer) {\n$1}\n\n", {op.className, body});
  }

private:
  void collectElided(const std::vector<FormatElement> &elements) {
    for (const FormatElement &element : elements) {
      // Holds ready C++ text, such as `"value", "error"`, that is pasted between braces in the
      // generated call.
      if (element.kind == FormatElement::Attribute)
        elided += std::string(elided.empty() ? "" : ", ") + quote(element.text);
      if (element.kind == FormatElement::Optional)
        collectElided(element.children);
    }
  }

  // Gives the C++ expression for a group, looking at operands before results as `findValueGroup`
  // does. `variadic` is written only when the name is found, so callers set it to false first.
  std::string valueOf(const std::string &name, bool &variadic) const {
    for (size_t i = 0; i < op.operands.size(); ++i)
      if (op.operands[i].name == name) {
        variadic = op.operands[i].variadic;
        return "get" + camel(name) + "()";
      }
    for (size_t i = 0; i < op.results.size(); ++i)
      if (op.results[i].name == name) {
        variadic = op.results[i].variadic;
        // Results are reached by group index instead of by name: the second result group, when not
        // variadic, becomes `getODSResults(1)[0]`.
        return fmt(variadic ? "getODSResults($0)" : "getODSResults($0)[0]", {std::to_string(i)});
      }
    return "";
  }

  void emitElement(const FormatElement &element, const std::string &indent, std::string &out) {
    switch (element.kind) {
    case FormatElement::Literal:
      out += fmt("$0printer << \"$1$2\";\n",
                 {indent, element.text == "," ? "" : " ", element.text});
      break;
    case FormatElement::Operand: {
      bool variadic = false;
      out += fmt("$0printer << ' ' << $1;\n", {indent, valueOf(element.text, variadic)});
      break;
    }
    case FormatElement::AllOperands:
      out += indent + "printer << ' ' << getOperation()->getOperands();\n";
      break;
    case FormatElement::Attribute:
      // The type is left out of the output; the generated parser supplies it from `parseType`
      // where the class needs one.
      out += fmt("$0printer << ' ';\n$0printer.printAttributeWithoutType(get$1Attr());\n",
                 {indent, camel(element.text)});
      break;
    case FormatElement::TypeOf: {
      bool variadic = false;
      std::string value = valueOf(element.text, variadic);
      out += fmt("$0printer << ' ' << $1$2;\n",
                 {indent, value, variadic ? ".getTypes()" : ".getType()"});
      break;
    }
    case FormatElement::AttrDict:
      if (elided.empty())
        out += indent + "printer.printOptionalAttrDict(getOperation()->getAttrs());\n";
      else
        out += fmt("$0printer.printOptionalAttrDict(getOperation()->getAttrs(), {$1});\n",
                   {indent, elided});
      break;
    case FormatElement::Optional: {
      // `anchor` indexes the group's children and must have been set, as its default of -1 is no
      // valid index.
      const FormatElement &anchor = element.children[size_t(element.anchor)];
      std::string condition;
      if (anchor.kind == FormatElement::Attribute) {
        condition = "get" + camel(anchor.text) + "Attr()";
      } else {
        bool variadic = false;
        // An anchor that is not an attribute is tested with `.empty()`, so it has to name a
        // variadic group: `dims` as an operand group gives `if (!getDims().empty()) {`.
        condition = "!" + valueOf(anchor.text, variadic) + ".empty()";
      }
      out += fmt("$0if ($1) {\n", {indent, condition});
      // Unlike in the parser, the first child is printed inside the block with the others, because
      // the condition has written nothing.
      emitElements(element.children, indent + "  ", out);
      out += indent + "}\n";
      break;
    }
    }
  }

  void emitElements(const std::vector<FormatElement> &elements, const std::string &indent,
                    std::string &out) {
    for (const FormatElement &element : elements)
      emitElement(element, indent, out);
  }

  const OpDef &op;
  std::string elided;
};

} // namespace

std::string emitFormatParser(const DefinitionFile &file, const OpDef &op) {
  return FormatParser(file, op).emit();
}

std::string emitFormatPrinter(const OpDef &op) { return FormatPrinter(op).emit(); }

} // namespace opgen
