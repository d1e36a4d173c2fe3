// Function operations: their checks, their textual form and their argument dictionaries.
#include "norq/Interfaces/FunctionInterfaces.h"
#include "norq/IR/SymbolTable.h"

using namespace norq;

// Gives function operations one verifier, one textual form and helpers for the dictionaries
// attached to their arguments and results. Parsing collects the signature in a ParsedSignature,
// lets a callback build the function type, and stores types and dictionaries as attributes before
// it reads the body. Printing writes the same syntax back, so a change to one side needs its match
// in the other. An empty body region marks a declaration throughout: the verifier then skips the
// entry block, and the printer lists types without names. Dictionaries are matched to arguments
// and results by index.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::FunctionOpInterface)

static DictionaryAttr getDictAt(Operation *op, ArrayAttr dicts, unsigned index) {
  // A missing array, an index past its end and an entry that is not a dictionary all end in the
  // empty dictionary, so a caller can read the result without a null test, as the printer does.
  if (dicts && index < dicts.size())
    if (auto dict = dyn_cast<DictionaryAttr>(dicts[index]))
      return dict;
  return DictionaryAttr::get(op->getContext());
}

DictionaryAttr FunctionOpInterface::getArgAttrDict(unsigned index) const {
  return getDictAt(getOperation(), getArgAttrsAttr(), index);
}

DictionaryAttr FunctionOpInterface::getResultAttrDict(unsigned index) const {
  return getDictAt(getOperation(), getResAttrsAttr(), index);
}

// ----- Verification --------------------------------------------------------------------------

/// Checks one array of dictionaries: `kind` is "argument" or "result".
static LogicalResult verifyAttrDicts(Operation *op, ArrayAttr dicts, size_t expected,
                                     StringRef kind) {
  // No array at all is valid and means that nothing carries attributes; an array that exists needs
  // an entry for each position, even where the dictionary is empty.
  if (!dicts)
    return success();
  if (dicts.size() != expected)
    return op->emitOpError("expects ")
           << kind << " attribute array to have the same number of elements as the number of "
           << "function " << kind << "s, got " << dicts.size() << ", but expected " << expected;
  for (unsigned i = 0, e = unsigned(dicts.size()); i != e; ++i) {
    auto dict = dyn_cast<DictionaryAttr>(dicts[i]);
    if (!dict)
      return op->emitOpError("expects ")
             << kind << " attribute #" << i << " to be a dictionary, but got " << dicts[i];
    for (const NamedAttribute &attr : dict) {
      StringRef name = attr.getNameStr();
      // The name needs a non-empty prefix before its first dot: "a.b" passes with prefix "a",
      // while "b" (no dot) and ".b" (dot at 0) are rejected.
      size_t dot = name.find('.');
      if (dot == StringRef::npos || dot == 0)
        return op->emitOpError() << kind << " #" << i << " may only have dialect attributes (named "
                                 << "'dialect.name'), but has '" << name << "'";
      // An attribute whose dialect is not loaded is accepted as it is, because there is no hook to
      // ask.
      Dialect *dialect = op->getContext()->getLoadedDialect(name.take_front(dot));
      if (!dialect)
        continue;
      // `kind` selects the hook as well as the wording: anything but the exact string "argument"
      // goes to the result hook.
      LogicalResult checked = kind == "argument"
                                  ? dialect->verifyRegionArgAttribute(op, 0, i, attr)
                                  : dialect->verifyRegionResultAttribute(op, 0, i, attr);
      if (failed(checked))
        return failure();
    }
  }
  return success();
}

LogicalResult detail::verifyFunctionOpInterface(Operation *op) {
  FunctionOpInterface function(op);
  ArrayRef<Type> argTypes = function.getArgumentTypes();
  // The dictionaries are checked before the test for a body, so declarations are covered too.
  if (failed(verifyAttrDicts(op, function.getArgAttrsAttr(), argTypes.size(), "argument")) ||
      failed(verifyAttrDicts(op, function.getResAttrsAttr(), function.getResultTypes().size(),
                             "result")))
    return failure();

  Region &body = function.getFunctionBody();
  if (body.empty())
    return success();
  Block &entry = body.front();
  // Equal counts are established first, because the loop below uses one index for both the block
  // arguments and the signature types.
  if (entry.getNumArguments() != argTypes.size())
    return op->emitOpError("entry block must have ")
           << argTypes.size() << " arguments to match function signature";
  for (unsigned i = 0, e = unsigned(argTypes.size()); i != e; ++i) {
    Type argType = entry.getArgument(i).getType();
    if (argType != argTypes[i])
      return op->emitOpError("type of entry block argument #")
             << i << "(" << argType
             << ") must match the type of the corresponding argument in function signature("
             << argTypes[i] << ")";
  }
  return success();
}

// ----- Parsing -------------------------------------------------------------------------------

/// An optional argument or region fails without a message when it is absent; a failure after
/// the parser moved on means that it was there and its error has been reported.
static bool failedAfterConsuming(ParseResult result, OpAsmParser &parser, SMLoc before) {
  // `before` has to be taken directly ahead of the optional parse; a location from further back
  // would turn a plain absence into a failure that nobody has reported.
  return failed(result) && parser.getCurrentLocation() != before;
}

/// `{...}` when present; null when absent or empty.
static ParseResult parseOptionalDict(OpAsmParser &parser, DictionaryAttr &dict) {
  NamedAttrList attrs;
  if (parser.parseOptionalAttrDict(attrs))
    return failure();
  dict = attrs.empty() ? DictionaryAttr() : attrs.getDictionary(parser.getContext());
  return success();
}

namespace {
// Types and dictionaries grow in step, one entry each per argument or result; a null dictionary
// keeps the place of one without attributes. `arguments` is filled only in the named form, where
// it later becomes the entry block's argument list.
struct ParsedSignature {
  SmallVector<OpAsmParser::Argument, 4> arguments; // only when the arguments are named
  SmallVector<Type, 4> argTypes;
  SmallVector<DictionaryAttr, 4> argAttrs;
  SmallVector<Type, 2> resultTypes;
  SmallVector<DictionaryAttr, 2> resultAttrs;
  bool named = false;
  bool variadic = false;
};
} // namespace

static ParseResult parseArgumentList(OpAsmParser &parser, bool allowVariadic,
                                     ParsedSignature &signature) {
  if (parser.parseLParen())
    return failure();
  // The empty list ends here, so each turn of the loop may insist on an item, also after a comma.
  if (succeeded(parser.parseOptionalRParen()))
    return success();
  do {
    SMLoc loc = parser.getCurrentLocation();
    // Leaving the loop leads straight to the closing parenthesis, so the ellipsis can only come
    // last: "(...)" and "(i32, ...)" parse, "(..., i32)" does not.
    if (allowVariadic && succeeded(parser.parseOptionalEllipsis())) {
      signature.variadic = true;
      break;
    }
    // `named` starts out false, which alone can't tell "no argument yet" from "unnamed so far";
    // the empty type list tells them apart. The first argument thus sets the form and later ones
    // must follow it.
    bool first = signature.argTypes.empty();
    OpAsmParser::Argument argument;
    ParseResult named = parser.parseOptionalArgument(argument, /*allowType=*/true,
                                                     /*allowAttrs=*/true);
    // A failure that consumed nothing only means that no name is here, and the item is then read
    // as a bare type.
    if (failedAfterConsuming(named, parser, loc))
      return failure();
    if (succeeded(named)) {
      if (!first && !signature.named)
        return parser.emitError(loc, "expected a type: the function's arguments are either all "
                                     "named or all unnamed");
      signature.named = true;
      signature.argTypes.push_back(argument.type);
      signature.argAttrs.push_back(argument.attrs);
      signature.arguments.push_back(argument);
      // In a do-while loop this jumps to the condition, so the comma after a named argument is
      // still consumed.
      continue;
    }
    if (!first && signature.named)
      return parser.emitError(loc, "expected a named argument: the function's arguments are "
                                   "either all named or all unnamed");
    Type type;
    DictionaryAttr attrs;
    if (parser.parseType(type) || parseOptionalDict(parser, attrs))
      return failure();
    signature.argTypes.push_back(type);
    signature.argAttrs.push_back(attrs);
  } while (succeeded(parser.parseOptionalComma()));
  return parser.parseRParen();
}

static ParseResult parseResultList(OpAsmParser &parser, ParsedSignature &signature) {
  // Without an arrow the function has no results, which is a success with both result lists left
  // empty.
  if (failed(parser.parseOptionalArrow()))
    return success();
  // The short form takes one bare type and no dictionary. A result with attributes has to be
  // parenthesized, and the printer adds the parentheses for that case.
  if (failed(parser.parseOptionalLParen())) {
    Type type;
    if (parser.parseType(type))
      return failure();
    signature.resultTypes.push_back(type);
    signature.resultAttrs.push_back(DictionaryAttr());
    return success();
  }
  if (succeeded(parser.parseOptionalRParen()))
    return success();
  do {
    Type type;
    DictionaryAttr attrs;
    if (parser.parseType(type) || parseOptionalDict(parser, attrs))
      return failure();
    signature.resultTypes.push_back(type);
    signature.resultAttrs.push_back(attrs);
  } while (succeeded(parser.parseOptionalComma()));
  return parser.parseRParen();
}

// Fills `state` in textual order: visibility, symbol name, signature, attribute dictionary, body.
// `buildFuncType` turns the parsed types into the function type and signals failure with a null
// type, optionally explaining it in its error string.
ParseResult function_interface_impl::parseFunctionOp(OpAsmParser &parser, OperationState &state,
                                                     bool allowVariadic, StringAttr typeAttrName,
                                                     FuncTypeBuilder buildFuncType,
                                                     StringAttr argAttrsName,
                                                     StringAttr resAttrsName) {
  Builder &builder = parser.getBuilder();
  StringRef visibility;
  if (succeeded(parser.parseOptionalKeyword(&visibility, {"public", "private", "nested"})))
    state.addAttribute(SymbolTable::getVisibilityAttrName(), builder.getStringAttr(visibility));

  StringAttr name;
  if (parser.parseSymbolName(name))
    return failure();
  state.addAttribute(SymbolTable::getSymbolAttrName(), name);

  // Kept so that a type the callback refuses is reported at the signature and not at the point the
  // parser has reached by then.
  SMLoc signatureLoc = parser.getCurrentLocation();
  ParsedSignature signature;
  if (parseArgumentList(parser, allowVariadic, signature) || parseResultList(parser, signature))
    return failure();

  std::string error;
  Type type =
      buildFuncType(builder, signature.argTypes, signature.resultTypes, signature.variadic, error);
  if (!type) {
    InFlightDiagnostic diag = parser.emitError(signatureLoc, "failed to construct function type");
    if (!error.empty())
      diag << ": " << error;
    return failure();
  }
  state.addAttribute(typeAttrName, TypeAttr::get(type));
  // Everything the signature gave is in the state before the dictionary, which may repeat
  // none of it.
  call_interface_impl::addArgAndResultAttrs(builder, state, signature.argAttrs,
                                            signature.resultAttrs, argAttrsName, resAttrsName);
  if (parser.parseOptionalAttrDictWithKeyword(state, {}))
    return failure();

  // The region is added whether or not a body follows; left empty, it is what marks the operation
  // as a declaration.
  Region *body = state.addRegion();
  SMLoc bodyLoc = parser.getCurrentLocation();
  // With unnamed arguments this list is empty although the signature has types, which the check
  // after the region deals with.
  ArrayRef<OpAsmParser::Argument> entryArgs = signature.arguments;
  if (failedAfterConsuming(parser.parseOptionalRegion(*body, entryArgs,
                                                      /*enableNameShadowing=*/false),
                           parser, bodyLoc))
    return failure();
  // "(i32)" followed by a body is rejected, since the body would have no name for its argument;
  // "()" with a body passes, as there is nothing to name.
  if (!body->empty() && !signature.named && !signature.argTypes.empty())
    return parser.emitError(bodyLoc, "a function with a body must name its arguments");
  return success();
}

// ----- Printing ------------------------------------------------------------------------------

static void printTypeWithDict(OpAsmPrinter &printer, Type type, DictionaryAttr dict) {
  // `dict` is dereferenced here and must not be null; getArgAttrDict and getResultAttrDict meet
  // that by falling back to the empty dictionary.
  printer.printType(type);
  printer.printOptionalAttrDict(dict.getValue());
}

void function_interface_impl::printFunctionOp(OpAsmPrinter &printer, FunctionOpInterface op,
                                              bool isVariadic, StringRef typeAttrName,
                                              StringAttr argAttrsName, StringAttr resAttrsName) {
  Operation *operation = op.getOperation();
  printer << ' ';
  if (auto visibility = operation->getAttrOfType<StringAttr>(SymbolTable::getVisibilityAttrName()))
    printer << visibility.getValue() << ' ';
  // An operation without a symbol name is still printed, with an empty name in its place, so that
  // a malformed function can be shown.
  StringAttr name = SymbolTable::getSymbolName(operation);
  printer.printSymbolName(name ? name.getValue() : StringRef());

  ArrayRef<Type> argTypes = op.getArgumentTypes();
  Region &body = op.getFunctionBody();
  // With a body the arguments are printed with their names; a declaration lists types only.
  unsigned numNamed = body.empty() ? 0 : body.front().getNumArguments();
  printer << '(';
  for (unsigned i = 0, e = unsigned(argTypes.size()); i != e; ++i) {
    if (i)
      printer << ", ";
    // The entry block may have fewer arguments than the signature while the function is invalid.
    // With two types and one block argument, the first prints with its name and the second as a
    // bare type, so no missing argument is touched.
    if (i < numNamed)
      printer.printRegionArgument(body.front().getArgument(i), op.getArgAttrs(i));
    else
      printTypeWithDict(printer, argTypes[i], op.getArgAttrDict(i));
  }
  if (isVariadic)
    printer << (argTypes.empty() ? "..." : ", ...");
  printer << ')';

  ArrayRef<Type> resultTypes = op.getResultTypes();
  if (!resultTypes.empty()) {
    printer << " -> ";
    // A lone result needs parentheses in two cases. A function type opens with a parenthesis
    // itself, so a bare "-> (i32) -> i32" would be read back as the result list "(i32)" with text
    // left over. A dictionary is read only inside the parenthesized form.
    bool parenthesize = resultTypes.size() > 1 || isa<FunctionType>(resultTypes.front()) ||
                        !op.getResultAttrDict(0).empty();
    if (parenthesize)
      printer << '(';
    for (unsigned i = 0, e = unsigned(resultTypes.size()); i != e; ++i) {
      if (i)
        printer << ", ";
      printTypeWithDict(printer, resultTypes[i], op.getResultAttrDict(i));
    }
    if (parenthesize)
      printer << ')';
  }

  // These attributes already appear in the header or the signature; printing them again would
  // repeat them in the dictionary, which the parser expects to add only new ones. The two array
  // names may be null, and an empty string then fills the slot.
  StringRef elided[] = {SymbolTable::getSymbolAttrName(), SymbolTable::getVisibilityAttrName(),
                        typeAttrName, argAttrsName ? argAttrsName.getValue() : StringRef(),
                        resAttrsName ? resAttrsName.getValue() : StringRef()};
  printer.printOptionalAttrDictWithKeyword(operation->getAttrs(), elided);

  if (!body.empty()) {
    printer << ' ';
    // The entry block's arguments were named in the signature, so the region leaves them out.
    printer.printRegion(body, /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/true);
  }
}

// ----- Argument and result dictionaries ------------------------------------------------------

void function_interface_impl::setAllArgAttrDicts(FunctionOpInterface op,
                                                 ArrayRef<DictionaryAttr> attrs) {
  Builder builder(op.getContext());
  op.setArgAttrsAttr(call_interface_impl::getDictionaryArrayOrNull(builder, attrs));
}

void function_interface_impl::setAllArgAttrDicts(FunctionOpInterface op,
                                                 ArrayRef<Attribute> attrs) {
  SmallVector<DictionaryAttr, 8> dicts;
  dicts.reserve(attrs.size());
  // Null entries and attributes of another kind become null dictionaries instead of being skipped,
  // which would shift the later ones onto the wrong arguments.
  for (Attribute attr : attrs)
    dicts.push_back(dyn_cast_or_null<DictionaryAttr>(attr));
  // The element type of `dicts` selects the DictionaryAttr overload, so this is no recursion.
  setAllArgAttrDicts(op, dicts);
}

void function_interface_impl::setAllResultAttrDicts(FunctionOpInterface op,
                                                    ArrayRef<DictionaryAttr> attrs) {
  Builder builder(op.getContext());
  op.setResAttrsAttr(call_interface_impl::getDictionaryArrayOrNull(builder, attrs));
}

void function_interface_impl::buildFunctionOp(OpBuilder &builder, OperationState &state,
                                              StringRef name, FunctionType type,
                                              ArrayRef<NamedAttribute> attrs,
                                              ArrayRef<DictionaryAttr> argAttrs) {
  state.addAttribute(SymbolTable::getSymbolAttrName(), builder.getStringAttr(name));
  state.addAttribute(kFunctionTypeAttrName, TypeAttr::get(type));
  state.addAttributes(attrs);
  // The region has no blocks yet, so the operation starts as a declaration until the caller gives
  // it an entry block.
  state.addRegion();
  if (!argAttrs.empty())
    call_interface_impl::addArgAndResultAttrs(builder, state, argAttrs, /*resultAttrs=*/{},
                                              builder.getStringAttr(kArgAttrsName),
                                              builder.getStringAttr(kResAttrsName));
}
