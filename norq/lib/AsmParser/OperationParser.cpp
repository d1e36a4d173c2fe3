// Operations: result groups, the generic and the custom forms, and the checks on operation
// names.
#include "OperationParser.h"

#include "norq/IR/OpTraits.h"
#include "norq/Interfaces/OpAsmInterface.h"

using namespace norq;
using namespace norq::detail;

/// The dialect whose prefix the operations nested in `name`'s regions may leave out.
static StringRef getDefaultDialectOf(OperationName name) {
  const void *table = name.getInterfaceConcept(TypeID::get<OpAsmOpInterface>());
  if (!table)
    return {};
  return static_cast<const detail::OpAsmOpInterfaceConcept *>(table)->getDefaultDialect();
}

// Appends operations to `body` until the end of the input or the first failure. Both scopes are
// popped on either path, in the reverse order of the pushes.
ParseResult OperationParser::parseTopLevel(Block *body) {
  // The file is the body of a module, which is isolated from above; it has one block and
  // no labels.
  operationScopes.push_back({/*isIsolatedFromAbove=*/true, StringRef()});
  pushValueScope(/*isIsolatedFromAbove=*/true);
  ParseResult result = success();
  while (!is(Token::eof)) {
    if (parseOperation(body)) {
      result = failure();
      break;
    }
  }
  popValueScope();
  operationScopes.pop_back();
  // The latch is tested as well as the result: an error may have been reported by code that then
  // carried on and returned success.
  if (getShared().sawError)
    return failure();
  return result;
}

// The names keep their `%`. `%a, %b:2 =` gives the groups (`%a`, 1) and (`%b`, 2);
// finishOperation() later compares their sum, 3, with the number of result types.
ParseResult OperationParser::parseResultGroups(SmallVectorImpl<ResultGroup> &groups) {
  do {
    if (!is(Token::percent_identifier))
      return emitWrongTokenError("expected SSA value name");
    ResultGroup group{getSpelling(), 1, getLoc()};
    consumeToken();
    if (consumeIf(Token::colon)) {
      SMLoc countLoc = getLoc();
      uint64_t count;
      bool negative;
      if (parseIntegerMagnitude(count, negative))
        return failure();
      // Zero would name no result at all, and the upper bound keeps the cast to unsigned below
      // exact: 4294967295 passes, 4294967296 is refused.
      if (negative || count == 0 || count > UINT32_MAX)
        return emitError(countLoc, "expected a positive number of results in a result group");
      group.count = unsigned(count);
    }
    groups.push_back(group);
  } while (consumeIf(Token::comma));
  return parseToken(Token::equal, "expected '=' after the result names");
}

// Asks the context about a name once and remembers the answer, null included, so an unknown name
// is not searched for again. The caches' keys are views, not copies: `spelling` and `prefix` must
// refer to characters that live as long as the parser.
OperationName::Impl *OperationParser::lookupRegisteredName(StringRef prefix, StringRef spelling) {
  // A full name, the usual case, is one string to hash.
  if (prefix.empty()) {
    if (spelling.empty())
      return nullptr;
    auto &recent = recentFullNames.slotOf(spelling);
    if (recent.spelling == spelling)
      return recent.value;
    auto [it, inserted] = fullNameCache.try_emplace(spelling, nullptr);
    if (inserted)
      if (std::optional<RegisteredOperationName> registered =
              getContext()->getRegisteredOperation(spelling))
        it->second = registered->getImpl();
    recent = {it->first, it->second};
    return it->second;
  }
  auto key = std::make_pair(prefix, spelling);
  auto it = customNameCache.find(key);
  if (it != customNameCache.end())
    return it->second;
  std::optional<RegisteredOperationName> registered =
      getContext()->getRegisteredOperation((prefix + "." + spelling).str());
  OperationName::Impl *impl = registered ? registered->getImpl() : nullptr;
  customNameCache.try_emplace(key, impl);
  return impl;
}

// Tries the spelling as a full name, then under each default dialect, then under `builtin`; the
// first registered match wins. A dotted spelling that is not registered goes through the later
// steps too: with the default dialect `d`, `a.b` is tried as `a.b`, `d.a.b` and `builtin.a.b`.
OperationName::Impl *OperationParser::lookupCustomOperationName(StringRef spelling) {
  if (spelling.contains('.'))
    if (OperationName::Impl *impl = lookupRegisteredName({}, spelling))
      return impl;
  // The default dialects of the enclosing operations, innermost first.
  for (const OperationScope &scope : zeth::reverse(operationScopes))
    if (!scope.defaultDialect.empty())
      if (OperationName::Impl *impl = lookupRegisteredName(scope.defaultDialect, spelling))
        return impl;
  return lookupRegisteredName("builtin", spelling);
}

// What precedes the first dot of `name` is taken as the dialect: `foo.bar` asks about `foo`. A
// context that allows unregistered dialects accepts the name before the dialect is looked up;
// otherwise the dialect must be loaded and must itself allow unknown operations.
ParseResult OperationParser::checkUnregisteredName(StringRef name, SMLoc loc) {
  NORQContext *context = getContext();
  if (context->allowsUnregisteredDialects())
    return success();
  StringRef dialectName = name.split('.').first;
  Dialect *dialect = context->getLoadedDialect(dialectName);
  if (!dialect)
    return emitError(loc, "dialect '" + dialectName + "' is not loaded");
  if (!dialect->allowsUnknownOperations())
    return emitError(loc, "unregistered operation '" + name + "' found in dialect ('" +
                              dialectName + "') that does not allow unknown operations");
  return success();
}

void OperationParser::pushOperationScope(OperationName name) {
  auto [entry, inserted] = scopesByName.try_emplace(name.getImpl());
  if (inserted)
    entry->second = {name.isRegistered() && name.hasTrait<OpTrait::IsIsolatedFromAbove>(),
                     getDefaultDialectOf(name)};
  // The stack takes a copy, because operations nested in this one may add names to the table and
  // so move its entries. The caller pops the scope once the operation's text has been read.
  operationScopes.push_back(entry->second);
}

// The functions on the path that nested regions recurse through (parseOperation, the two
// forms, parseGenericOperationAfterName) keep their frames small: the code that builds
// messages, which needs large temporaries, lives in functions that are not inlined into them.

ParseResult OperationParser::parseOperation(Block *block) {
  // Taken before the result names, so in `%r = "d.op"() ...` the operation's location is that of
  // `%r`. After the names, the kind of the next token alone picks the form.
  SMLoc opLoc = getLoc();
  SmallVector<ResultGroup, 1> groups;
  if (is(Token::percent_identifier) && parseResultGroups(groups))
    return failure();
  if (is(Token::string))
    return parseGenericOperation(block, groups, opLoc);
  if (is(Token::bare_identifier))
    return parseCustomOperation(block, groups, opLoc);
  return emitWrongTokenError("expected an operation name");
}

// Leaves the name token current for the caller to consume. A name enters the cache only after it
// has passed the check below, so a hit can skip that check; a refused name is reported and not
// cached.
OperationName::Impl *OperationParser::resolveGenericName() {
  SMLoc nameLoc = getLoc();
  std::string storage;
  StringRef name = getStringContents(getToken(), storage);
  SharedParserState &shared = getShared();
  auto cached = shared.opNameCache.find(name);
  if (cached != shared.opNameCache.end())
    return cached->second;
  if (!getContext()->getRegisteredOperation(name) && checkUnregisteredName(name, nameLoc))
    return nullptr;
  OperationName::Impl *impl = OperationName(name, getContext()).getImpl();
  // Only names read straight from the buffer make stable keys.
  if (storage.empty())
    shared.opNameCache.try_emplace(name, impl);
  return impl;
}

// The scope is pushed before the regions are read, so that nested custom names can use its default
// dialect, and popped before the result is examined, so a failure leaves the stack balanced too.
ParseResult OperationParser::parseGenericOperation(Block *block, ArrayRef<ResultGroup> groups,
                                                   SMLoc opLoc) {
  SMLoc nameLoc = getLoc();
  OperationName::Impl *impl = resolveGenericName();
  if (!impl)
    return failure();
  consumeToken();
  OperationState state(getEncodedSourceLocation(opLoc), OperationName(impl));
  pushOperationScope(state.name);
  ParseResult result = parseGenericOperationAfterName(state);
  operationScopes.pop_back();
  if (result || verifyInherentAttributes(state, opLoc))
    return failure();
  return finishOperation(block, state, groups, opLoc, nameLoc);
}

ParseResult OperationParser::verifyInherentAttributes(OperationState &state, SMLoc opLoc) {
  // Inherent attributes written among the discardable ones (in the generic form's dictionary,
  // or in one that a custom form reads) move into the record when the operation is created,
  // and one of the wrong kind would be dropped there without a word: they are checked here.
  std::optional<RegisteredOperationName> info = state.name.getRegisteredInfo();
  if (!info || state.attributes.empty())
    return success();
  return info->verifyInherentAttrs(state.attributes, [&] {
    return emitError(opLoc) << "'" << state.name.getStringRef() << "' op ";
  });
}

// On success exactly one of `parseFn` and `dialectHook` is set, and parseCustomOperation() depends
// on that when it picks which to call. The name token stays current; a failure has been reported.
std::optional<OperationName>
OperationParser::resolveCustomName(OperationName::ParseAssemblyFn &parseFn,
                                   std::optional<Dialect::ParseOpHook> &dialectHook) {
  SMLoc nameLoc = getLoc();
  StringRef spelling = getSpelling();
  if (OperationName::Impl *impl = lookupCustomOperationName(spelling)) {
    parseFn = impl->getParseAssemblyFn();
    if (!parseFn) {
      (void)emitError(nameLoc, "custom op '" + spelling +
                                   "' has no custom assembly form, use the generic form");
      return std::nullopt;
    }
    return OperationName(impl);
  }

  // An unregistered operation parses in a custom form only through its dialect's hook.
  StringRef dialectName = spelling.split('.').first;
  // Only a dotted spelling names a dialect. Without this test `foo` alone would be its own prefix
  // and could match a loaded dialect called `foo`.
  Dialect *dialect = spelling.contains('.') ? getContext()->getLoadedDialect(dialectName) : nullptr;
  if (dialect)
    dialectHook = dialect->getParseOperationHook(spelling);
  if (dialectHook)
    return OperationName(spelling, getContext());

  // The first condition that holds decides the message. The last branch is for a name whose
  // dialect is loaded and allows unknown operations, or is not loaded while the context allows
  // unregistered dialects.
  if (!spelling.contains('.'))
    (void)emitError(nameLoc, "custom op '" + spelling + "' is unknown");
  else if (!dialect && !getContext()->allowsUnregisteredDialects())
    (void)emitError(nameLoc, "dialect '" + dialectName + "' is not loaded");
  else if (dialect && !dialect->allowsUnknownOperations())
    (void)emitError(nameLoc, "unregistered operation '" + spelling + "' found in dialect ('" +
                                 dialectName + "') that does not allow unknown operations");
  else
    (void)emitError(nameLoc, "custom op '" + spelling +
                                 "' is unknown; an unregistered operation must be written in "
                                 "the generic form");
  return std::nullopt;
}

// A hook may fail without saying why. This gives such a failure a message, and adds none when an
// error has been reported already.
ParseResult OperationParser::reportHookFailure(SMLoc nameLoc, OperationName name) {
  if (!getShared().sawError)
    (void)emitError(nameLoc, "failed to parse '" + name.getStringRef() + "'");
  return failure();
}

ParseResult OperationParser::parseCustomOperation(Block *block, ArrayRef<ResultGroup> groups,
                                                  SMLoc opLoc) {
  SMLoc nameLoc = getLoc();
  OperationName::ParseAssemblyFn parseFn = nullptr;
  std::optional<Dialect::ParseOpHook> dialectHook;
  std::optional<OperationName> name = resolveCustomName(parseFn, dialectHook);
  if (!name)
    return failure();
  consumeToken();

  OperationState state(getEncodedSourceLocation(opLoc), *name);
  pushOperationScope(*name);
  // `impl` lends the hook this parser, the name's location and the result groups. It lives on this
  // frame, so neither it nor the OpAsmParser built on it may be used after the call.
  AsmParser::Impl impl(*this);
  impl.operationParser = this;
  impl.nameLoc = nameLoc;
  impl.resultGroups = groups;
  OpAsmParser parser(impl);
  ParseResult result = parseFn ? parseFn(parser, state) : (*dialectHook)(parser, state);
  operationScopes.pop_back();
  if (result)
    return reportHookFailure(nameLoc, *name);
  // A hook may have gone on after an error that an optional parse reported.
  if (getShared().sawError || verifyInherentAttributes(state, opLoc))
    return failure();
  return finishOperation(block, state, groups, opLoc, nameLoc);
}

// The operands come before their types in the text, so they are gathered unresolved here and
// turned into values in parseGenericOperationTail(), after the regions. `operandsLoc` is the
// opening parenthesis, where a mismatch in their number is reported.
ParseResult OperationParser::parseGenericOperationAfterName(OperationState &state) {
  SMLoc operandsLoc = getLoc();
  SmallVector<UnresolvedOperand, 4> operands;
  if (parseGenericOperandsAndProperties(state, operands))
    return failure();
  // The region list's parentheses add no level of nesting: each region does.
  if (consumeIf(Token::l_paren)) {
    do {
      if (parseRegion(*state.addRegion(), {}, /*enableNameShadowing=*/false))
        return failure();
    } while (consumeIf(Token::comma));
    if (parseToken(Token::r_paren, "expected ')' after the region list"))
      return failure();
  }
  return parseGenericOperationTail(state, operands, operandsLoc);
}

ParseResult
OperationParser::parseGenericOperandsAndProperties(OperationState &state,
                                                   SmallVectorImpl<UnresolvedOperand> &operands) {
  // The operand list adds no level of nesting either.
  if (parseToken(Token::l_paren, "expected '(' to begin the operand list"))
    return failure();
  if (!consumeIf(Token::r_paren)) {
    do {
      if (parseOperand(operands.emplace_back(), /*allowResultNumber=*/true))
        return failure();
    } while (consumeIf(Token::comma));
    if (parseToken(Token::r_paren, "expected ')' to end the operand list"))
      return failure();
  }

  if (is(Token::l_square)) {
    auto parseOneSuccessor = [&]() -> ParseResult {
      Block *successor;
      if (parseSuccessor(successor))
        return failure();
      state.addSuccessors(successor);
      return success();
    };
    if (parseCommaSeparatedList(Delimiter::Square, parseOneSuccessor, "in successor list"))
      return failure();
  }

  if (is(Token::less)) {
    NestingGuard nesting(*this);
    if (nesting.failed())
      return failure();
    consumeToken();
    Attribute properties = parseAttribute();
    if (!properties || parseToken(Token::greater, "expected '>' after the properties"))
      return failure();
    // Only kept here: finishOperation() converts it once the operation, and with it the storage to
    // write to, exists.
    state.propertiesAttr = properties;
  }
  return success();
}

ParseResult OperationParser::parseGenericOperationTail(OperationState &state,
                                                       ArrayRef<UnresolvedOperand> operands,
                                                       SMLoc operandsLoc) {
  if (is(Token::l_brace) && parseAttributeDict(state.attributes))
    return failure();

  if (parseToken(Token::colon, "expected ':' followed by the operation's function type"))
    return failure();
  // The operation's types are read as the parts of a function type, without uniquing one.
  SMLoc typeLoc = getLoc();
  // A type without parentheses is still parsed, so a malformed one gets its own message; a
  // well-formed one such as `i32` is then refused at its start.
  if (!is(Token::l_paren)) {
    if (!parseType())
      return failure();
    return emitError(typeLoc, "expected a function type");
  }
  SmallVector<Type, 4> inputs, results;
  if (parseFunctionTypeParts(inputs, results))
    return failure();
  if (inputs.size() != operands.size())
    return emitError(operandsLoc, "number of operands and types do not match: got " +
                                      Twine(operands.size()) + " operands and " +
                                      Twine(inputs.size()) + " types");
  for (size_t i = 0; i < operands.size(); ++i) {
    Value value = resolveOperand(operands[i], inputs[i]);
    if (!value)
      return failure();
    state.operands.push_back(value);
  }
  state.addTypes(results);
  return success();
}

ParseResult OperationParser::finishOperation(Block *block, OperationState &state,
                                             ArrayRef<ResultGroup> groups, SMLoc opLoc,
                                             SMLoc nameLoc) {
  // The count is checked before anything is created, so a mismatch leaves no operation in the
  // block. Results without any names are accepted, whatever their number.
  size_t declared = 0;
  for (const ResultGroup &group : groups)
    declared += group.count;
  if (!groups.empty() && declared != state.types.size())
    return emitError(opLoc, "operation defines " + Twine(state.types.size()) +
                                " results but was provided " + Twine(declared) + " to bind");

  // Appended before properties, names and location are dealt with, so a later failure to define a
  // name or read a location leaves the operation in the block.
  Operation *op = Operation::create(state);
  block->push_back(op);

  if (state.propertiesAttr) {
    OperationName name = op->getName();
    auto reportAt = [&]() { return emitError(nameLoc); };
    // A record of no size has no storage; its conversion reads nothing, but gets an address.
    alignas(std::max_align_t) char emptyRecord[16];
    PropertyRef storage = op->getPropertiesStorage();
    if (!storage)
      storage = PropertyRef(emptyRecord);
    // A failed conversion removes the operation again. The conversion may or may not have reported
    // through `reportAt`, so the latch decides whether a general message is added.
    if (failed(name.getImpl()->setPropertiesFromParsedAttr(name, storage, state.propertiesAttr,
                                                           reportAt))) {
      op->erase();
      if (!getShared().sawError)
        (void)emitError(nameLoc, "invalid properties for '" + name.getStringRef() + "'");
      return failure();
    }
  }

  // Names are bound after the operation's operands and regions have been read, so a use inside
  // them counts as a use before the definition. With `%a, %b:2`, `%a` takes result 0 and `%b`
  // starts at 1, which makes `%b#1` result 2. The indexes stay in range because the groups' counts
  // add up to the number of results.
  unsigned firstResult = 0;
  for (const ResultGroup &group : groups) {
    ValueDefinition definition{op->getResult(firstResult), op, firstResult, group.count, group.loc};
    if (defineValue(group.name, definition, /*allowShadowing=*/false))
      return failure();
    firstResult += group.count;
  }

  if (atTrailingLocation()) {
    std::optional<Location> loc;
    if (parseTrailingLocation(loc))
      return failure();
    op->setLoc(*loc);
  }
  return success();
}
