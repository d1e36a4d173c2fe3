// Values, regions and blocks: name scopes, operands, region arguments, block labels and
// successors.
#include "OperationParser.h"

using namespace norq;
using namespace norq::detail;

// Keeps the name tables that turn SSA names and block labels into IR while regions are parsed.
// parseRegion opens a value scope and a block scope together, parses the body, settles names still
// waiting for a definition, then closes both. A name used too early gets a typed placeholder that
// defineValue later replaces with the real value. A block named by a successor before its label
// gets an empty block at the region's end, which parseBlockHeader later moves into label order.
// Value lookups walk outwards up to an isolated scope, while block lookups stay in the innermost
// region.
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ----- Value scopes --------------------------------------------------------------------------

void OperationParser::pushValueScope(bool isIsolatedFromAbove) {
  // Scope objects are kept after a pop and reused at the same depth, so `activeValueScopes`, not
  // the container's size, says which entries are live. Entries past it must already be emptied,
  // which popValueScope does.
  if (activeValueScopes == valueScopes.size())
    valueScopes.emplace_back();
  valueScopes[activeValueScopes++].isIsolatedFromAbove = isIsolatedFromAbove;
}

void OperationParser::popValueScope() {
  ValueScope &scope = valueScopes[--activeValueScopes];
  scope.values.reset();
  scope.forwardUses.clear();
}

// A failed parse can leave operations that still use placeholders. Their uses are dropped here,
// before the placeholders go away with the parser. parseSourceString declares the parser in an
// inner block, so it is destroyed while the module still exists.
OperationParser::~OperationParser() {
  for (BlockArgument placeholder : placeholders.getArguments())
    placeholder.dropAllUses();
}

// Tells whether a name unknown now could still be defined further on. An entry block runs first,
// so no later block can dominate it, but in any other block textual order need not follow
// dominance. A region nested in such a block qualifies too, hence the walk outwards. With three
// active value scopes it checks block scopes 1 and 0.
bool OperationParser::mayUseLaterDefinition() const {
  // Value scope i (past the top level, which has one block) is the region of block scope i-1.
  for (size_t i = activeValueScopes; i-- > 1;) {
    const BlockScope &blocks = blockScopes[i - 1];
    if (blocks.lastDefined && blocks.lastDefined != &blocks.region->front())
      return true;
    // Tested after the region's own blocks: an isolated region may use its own later blocks, but
    // nothing defined outside it.
    if (valueScopes[i].isIsolatedFromAbove)
      break;
  }
  return false;
}

// Returns one shared placeholder per name and result number, so that uses agree on a type before
// the definition is seen. Using `%x` first as i32 and then as i64 is reported at the second use,
// and a null value is returned.
Value OperationParser::useBeforeDefinition(const UnresolvedOperand &operand, Type type) {
  for (size_t i = activeValueScopes; i-- > 0;) {
    ValueScope &scope = valueScopes[i];
    auto it = scope.forwardUses.find(operand.name);
    if (it != scope.forwardUses.end())
      for (const ForwardUse &use : it->second)
        if (use.number == operand.number) {
          if (use.placeholder.getType() == type)
            return use.placeholder;
          reportTypeMismatch(operand, type, use.placeholder.getType());
          return {};
        }
    if (scope.isIsolatedFromAbove)
      break;
  }
  Value placeholder = placeholders.addArgument(type, getEncodedSourceLocation(operand.location));
  // Recorded in the innermost scope even if the definition turns up in an enclosing region;
  // finishForwardUses hands it outwards when this region ends.
  valueScopes[activeValueScopes - 1].forwardUses[operand.name].push_back(
      {operand.number, placeholder, operand.location});
  return placeholder;
}

// Runs when `name` gets its definition in `scope`. Pending uses are checked for result number and
// type before being redirected, and an error points at the early use rather than at the
// definition.
ParseResult OperationParser::resolveForwardUses(ValueScope &scope, StringRef name,
                                                const ValueDefinition &definition) {
  auto it = scope.forwardUses.find(name);
  if (it == scope.forwardUses.end())
    return success();
  // The entry is taken out of the map first, so that finishForwardUses no longer counts the name
  // as undefined.
  SmallVector<ForwardUse, 1> uses = std::move(it->second);
  scope.forwardUses.erase(it);
  for (const ForwardUse &use : uses) {
    // The number is tested first because `get` needs one below `count`. With a two-result
    // definition, an early use of `#2` stops here.
    if (use.number >= definition.count ||
        definition.get(use.number).getType() != use.placeholder.getType()) {
      reportBadUse({use.loc, name, use.number}, &definition, use.placeholder.getType());
      return failure();
    }
    use.placeholder.replaceAllUsesWith(definition.get(use.number));
  }
  return success();
}

// Called once the region's closing brace has been read, while its value scope is still active.
// What is left is either passed to the enclosing scope or reported as undeclared.
ParseResult OperationParser::finishForwardUses() {
  ValueScope &scope = valueScopes[activeValueScopes - 1];
  if (scope.forwardUses.empty())
    return success();
  // The enclosing region may still define them in a later block, unless this region is
  // isolated from above or the enclosing one is the top level, which has one block.
  if (!scope.isIsolatedFromAbove && activeValueScopes > 2) {
    ValueScope &outer = valueScopes[activeValueScopes - 2];
    for (auto &[name, uses] : scope.forwardUses) {
      // This reference is fetched anew for each name, since adding another name to the outer map
      // may move its entries.
      SmallVector<ForwardUse, 1> &outerUses = outer.forwardUses[name];
      for (const ForwardUse &use : uses) {
        auto same = std::find_if(outerUses.begin(), outerUses.end(),
                                 [&](const ForwardUse &o) { return o.number == use.number; });
        if (same == outerUses.end()) {
          outerUses.push_back(use);
          continue;
        }
        if (same->placeholder.getType() != use.placeholder.getType()) {
          reportTypeMismatch({use.loc, name, use.number}, use.placeholder.getType(),
                             same->placeholder.getType());
          return failure();
        }
        use.placeholder.replaceAllUsesWith(same->placeholder);
      }
    }
    scope.forwardUses.clear();
    return success();
  }
  // The map has no useful order, so the use earliest in the buffer is picked. The one error
  // reported is then the same on each run.
  const ForwardUse *first = nullptr;
  StringRef firstName;
  for (auto &[name, uses] : scope.forwardUses)
    for (const ForwardUse &use : uses)
      if (!first || use.loc.getPointer() < first->loc.getPointer()) {
        first = &use;
        firstName = name;
      }
  reportBadUse({first->loc, firstName, first->number}, nullptr, Type());
  return failure();
}

// Searches from the innermost scope outwards. An isolated scope is itself searched, but nothing
// beyond it. The result is null for an unknown name.
OperationParser::ValueDefinition *OperationParser::lookupValue(StringRef name) {
  for (size_t i = activeValueScopes; i-- > 0;) {
    ValueScope &scope = valueScopes[i];
    if (ValueDefinition *definition = scope.values.find(name))
      return definition;
    if (scope.isIsolatedFromAbove)
      break;
  }
  return nullptr;
}

// Adds a name to the innermost scope and redirects early uses waiting there. A duplicate in the
// same scope is an error even with `allowShadowing`, which only skips the check of the enclosing
// scopes.
ParseResult OperationParser::defineValue(StringRef name, const ValueDefinition &definition,
                                         bool allowShadowing) {
  // One probe of the innermost scope both looks the name up and adds it; the enclosing
  // scopes, which the name must not shadow, come after it, as in lookupValue.
  ValueScope &innermost = valueScopes[activeValueScopes - 1];
  auto [added, inserted] = innermost.values.tryEmplace(name, definition);
  const ValueDefinition *previous = inserted ? nullptr : added;
  if (inserted && !allowShadowing && !innermost.isIsolatedFromAbove) {
    // Starts one scope out, since the innermost was covered by the insertion. With three active
    // scopes it looks at index 1, then 0.
    for (size_t i = activeValueScopes - 1; !previous && i-- > 0;) {
      ValueScope &scope = valueScopes[i];
      previous = scope.values.find(name);
      if (scope.isIsolatedFromAbove)
        break;
    }
    // Takes the new entry back out, so that a rejected name does not stay defined. `previous`
    // points into an enclosing scope here, so the erase does not touch it.
    if (previous)
      innermost.values.erase(name);
  }
  if (!previous)
    return innermost.forwardUses.empty() ? success()
                                         : resolveForwardUses(innermost, name, definition);
  SMLoc previousLoc = previous->loc;
  InFlightDiagnostic diag = emitError(definition.loc, "redefinition of SSA value '" + name + "'");
  diag.attachNote(getEncodedSourceLocation(previousLoc)) << "previously defined here";
  return failure();
}

// Reads a name and, if allowed, its `#N` suffix, without looking the name up. That is left to
// resolveOperand, once the type is known.
ParseResult OperationParser::parseOperand(UnresolvedOperand &result, bool allowResultNumber) {
  if (!is(Token::percent_identifier))
    return emitWrongTokenError("expected SSA operand");
  result.location = getLoc();
  result.name = getSpelling();
  result.number = 0;
  // `%r#1` lexes as `%r` and `#1`; the number is read here, straight from the text.
  const char *hash = getSpelling().end();
  // The limit is this lexer's own text, which may be a slice of the buffer, so the scan for digits
  // cannot run past it.
  const char *end = state.text.end();
  if (!allowResultNumber || hash == end || *hash != '#') {
    consumeToken();
    return success();
  }
  const char *digits = hash + 1, *p = digits;
  uint64_t number = 0;
  for (; p != end && isDigit(*p); ++p) {
    number = number * 10 + unsigned(*p - '0');
    // Checked after every digit, so `number` is at most 4294967295 before the next multiplication
    // and cannot overflow 64 bits. `%r#4294967296` is rejected at its last digit.
    if (number > UINT32_MAX)
      return emitError(SMLoc::getFromPointer(digits), "result number is too large");
  }
  if (p == digits)
    return emitError(SMLoc::getFromPointer(hash), "expected a result number after '#'");
  result.number = unsigned(number);
  // Lexing resumes just after the last digit. For `%r#12, %s` the current token becomes the comma,
  // and `#12` is never seen as a token.
  resetToken(p);
  return success();
}

/// `%name` or `%name#N`, as the use was written, for messages.
static std::string spellUse(const OpAsmParser::UnresolvedOperand &operand) {
  std::string spelled = operand.name.str();
  if (operand.number != 0) {
    spelled.push_back('#');
    spelled.append(std::to_string(operand.number));
  }
  return spelled;
}

// Picks the message by cause: no definition, then a result number out of range, then a type
// mismatch. The last case calls `get`, so the range test must come before it.
void OperationParser::reportBadUse(const UnresolvedOperand &operand,
                                   const ValueDefinition *definition, Type type) {
  if (!definition)
    (void)emitError(operand.location,
                    "use of undeclared SSA value name '" + spellUse(operand) + "'");
  else if (operand.number >= definition->count)
    (void)emitError(operand.location, "reference to result #" + Twine(operand.number) + " of '" +
                                          operand.name + "', which has " +
                                          Twine(definition->count) + " result(s)");
  else
    reportTypeMismatch(operand, type, definition->get(operand.number).getType());
}

void OperationParser::reportTypeMismatch(const UnresolvedOperand &operand, Type used, Type prior) {
  (void)(emitError(operand.location, "use of value '" + spellUse(operand) +
                                         "' expects different type than prior uses: '")
         << used << "' vs '" << prior << "'");
}

// A null `type` skips the type check and also rules out an early use, because a placeholder cannot
// be made without a type. Failures are reported here and give a null value.
Value OperationParser::resolveOperand(const UnresolvedOperand &operand, Type type) {
  ValueDefinition *definition = lookupValue(operand.name);
  if (!definition && type && mayUseLaterDefinition())
    return useBeforeDefinition(operand, type);
  if (!definition || operand.number >= definition->count) {
    reportBadUse(operand, definition, type);
    return {};
  }
  Value value = definition->get(operand.number);
  if (type && value.getType() != type) {
    reportBadUse(operand, definition, type);
    return {};
  }
  return value;
}

ParseResult OperationParser::parseArgument(Argument &result, bool allowType, bool allowAttrs) {
  if (!is(Token::percent_identifier))
    return emitWrongTokenError("expected SSA value name");
  result.ssaName = {getLoc(), getSpelling(), 0};
  consumeToken();
  if (allowType) {
    if (parseToken(Token::colon, "expected ':' and a type after the argument name"))
      return failure();
    result.type = parseType();
    if (!result.type)
      return failure();
  }
  // When attributes are not allowed, a `{` is left unread for the caller, as it may begin a
  // region.
  if (allowAttrs && is(Token::l_brace)) {
    NamedAttrList attrs;
    if (parseAttributeDict(attrs))
      return failure();
    result.attrs = attrs.getDictionary(getContext());
  }
  if (atTrailingLocation()) {
    std::optional<Location> loc;
    if (parseTrailingLocation(loc))
      return failure();
    result.sourceLoc = loc;
  }
  return success();
}

// ----- Regions and blocks --------------------------------------------------------------------

void OperationParser::pushBlockScope(Region &region) {
  if (activeBlockScopes == blockScopes.size())
    blockScopes.emplace_back();
  BlockScope &scope = blockScopes[activeBlockScopes++];
  scope.region = &region;
  scope.lastDefined = nullptr;
}

void OperationParser::popBlockScope() {
  BlockScope &scope = blockScopes[--activeBlockScopes];
  scope.blocks.clear();
  scope.region = nullptr;
  scope.lastDefined = nullptr;
}

// Keeps labelled blocks in source order at the front of the region, with blocks only referred to
// so far behind them. If `^a` names `^c` and then `^b`, the list is a, c, b; reading the label
// `^b` moves it after a, giving a, b, c.
void OperationParser::placeDefinedBlock(Block *block) {
  BlockScope &scope = blockScopes[activeBlockScopes - 1];
  Region::BlockListType &blocks = scope.region->getBlocks();
  Region::iterator position = blocks.begin();
  if (scope.lastDefined) {
    position = Region::iterator(scope.lastDefined);
    ++position;
  }
  if (block->getParent() == scope.region) {
    // A block that was referred to before its label: move it among the defined ones.
    if (position != Region::iterator(block)) {
      blocks.remove(block);
      blocks.insert(position, block);
    }
  } else {
    blocks.insert(position, block);
  }
  scope.lastDefined = block;
}

// Reports the earliest reference in the buffer whose label never came, whatever order the map
// yields.
ParseResult OperationParser::finishBlockScope() {
  BlockScope &scope = blockScopes[activeBlockScopes - 1];
  const std::remove_reference_t<decltype(*scope.blocks.begin())> *first = nullptr;
  for (const auto &entry : scope.blocks)
    if (!entry.second.defined &&
        (!first || entry.second.firstUse.getPointer() < first->second.firstUse.getPointer()))
      first = &entry;
  if (first)
    return emitError(first->second.firstUse,
                     "reference to an undefined block '" + first->first + "'");
  return success();
}

// The scopes are pushed only after the nesting check and the opening brace, and from there on both
// are popped on success and failure alike.
ParseResult OperationParser::parseRegion(Region &region, ArrayRef<Argument> entryArguments,
                                         bool enableNameShadowing) {
  NestingGuard nesting(*this);
  if (nesting.failed())
    return failure();
  if (parseToken(Token::l_brace, "expected '{' to begin a region"))
    return failure();
  bool isolated = !operationScopes.empty() && operationScopes.back().isIsolatedFromAbove;
  pushValueScope(isolated);
  pushBlockScope(region);
  ParseResult result = parseRegionBody(entryArguments, enableNameShadowing);
  // A ParseResult converts to true on failure, so this runs only after a body that parsed.
  if (!result)
    result = finishForwardUses();
  popBlockScope();
  popValueScope();
  return result;
}

// With entry arguments the first block is built from them and takes no label. Without them, `{}`
// yields a region with no blocks, and operations before any label go into an unnamed entry block.
ParseResult OperationParser::parseRegionBody(ArrayRef<Argument> entryArguments,
                                             bool enableNameShadowing) {
  Block *entry = nullptr;
  if (!entryArguments.empty()) {
    entry = createEntryBlock(entryArguments, enableNameShadowing);
    if (!entry)
      return failure();
  } else if (consumeIf(Token::r_brace)) {
    return success();
  } else if (!is(Token::caret_identifier)) {
    // An entry block without a label.
    entry = new Block();
    placeDefinedBlock(entry);
  }
  if (entry && parseBlockOperations(entry))
    return failure();
  while (is(Token::caret_identifier)) {
    Block *block = parseBlockHeader();
    if (!block || parseBlockOperations(block))
      return failure();
  }
  if (parseToken(Token::r_brace, "expected '}' to end a region"))
    return failure();
  return finishBlockScope();
}

Block *OperationParser::createEntryBlock(ArrayRef<Argument> entryArguments,
                                         bool enableNameShadowing) {
  Block *entry = new Block();
  // Inserted into the region before anything can fail, so the region owns the block on the error
  // paths below.
  placeDefinedBlock(entry);
  for (const Argument &argument : entryArguments) {
    if (!argument.type) {
      (void)emitError(argument.ssaName.location, "region argument has no type");
      return nullptr;
    }
    Location loc = argument.sourceLoc
                       ? *argument.sourceLoc
                       : Location(getEncodedSourceLocation(argument.ssaName.location));
    BlockArgument value = entry->addArgument(argument.type, loc);
    // An argument without a name still becomes a block argument, but the text cannot refer to it.
    if (argument.ssaName.name.empty())
      continue;
    if (defineValue(argument.ssaName.name, {value, nullptr, 0, 1, argument.ssaName.location},
                    enableNameShadowing))
      return nullptr;
  }
  if (is(Token::caret_identifier)) {
    (void)emitError("invalid block name in region with named arguments");
    return nullptr;
  }
  return entry;
}

ParseResult OperationParser::parseBlockOperations(Block *block) {
  // Stopping at the end of input keeps an unclosed region from looping; parseRegionBody then
  // reports the missing `}`.
  while (!is(Token::caret_identifier) && !is(Token::r_brace) && !is(Token::eof))
    if (parseOperation(block))
      return failure();
  return success();
}

Block *OperationParser::parseBlockHeader() {
  SMLoc loc = getLoc();
  StringRef name = getSpelling();
  consumeToken();
  BlockScope &scope = blockScopes[activeBlockScopes - 1];
  // The entry may already exist because a successor named the block. Then its block is reused, so
  // the operations that point to it stay valid, and only a second label is an error.
  auto [it, inserted] = scope.blocks.try_emplace(name, BlockDefinition{nullptr, loc, false});
  if (!inserted && it->second.defined) {
    (void)emitError(loc, "redefinition of block '" + name + "'");
    return nullptr;
  }
  if (inserted)
    it->second.block = new Block();
  it->second.defined = true;
  Block *block = it->second.block;
  // Done before the arguments and operations are read, because mayUseLaterDefinition takes
  // `lastDefined` as the block being parsed.
  placeDefinedBlock(block);

  if (is(Token::l_paren)) {
    auto parseBlockArgument = [&]() -> ParseResult {
      if (!is(Token::percent_identifier))
        return emitWrongTokenError("expected SSA value name in block argument list");
      StringRef argName = getSpelling();
      SMLoc argLoc = getLoc();
      consumeToken();
      if (parseToken(Token::colon, "expected ':' and a type for the block argument"))
        return failure();
      Type type = parseType();
      if (!type)
        return failure();
      std::optional<Location> argSourceLoc;
      if (atTrailingLocation() && parseTrailingLocation(argSourceLoc))
        return failure();
      BlockArgument value = block->addArgument(
          type, argSourceLoc ? *argSourceLoc : Location(getEncodedSourceLocation(argLoc)));
      // This can also settle early uses of the name from blocks above, if the argument's type
      // matches theirs.
      return defineValue(argName, {value, nullptr, 0, 1, argLoc}, /*allowShadowing=*/false);
    };
    if (parseCommaSeparatedList(Delimiter::Paren, parseBlockArgument, "in block argument list"))
      return nullptr;
  }
  if (parseToken(Token::colon, "expected ':' after the block name"))
    return nullptr;
  return block;
}

// Looks only in the innermost region, so a label of an enclosing region is not found; the name is
// taken as a new block here and reported by finishBlockScope if no label follows.
ParseResult OperationParser::parseSuccessor(Block *&dest) {
  if (!is(Token::caret_identifier))
    return emitWrongTokenError("expected block name");
  if (activeBlockScopes == 0)
    return emitError("block references are only allowed inside a region");
  BlockScope &scope = blockScopes[activeBlockScopes - 1];
  auto [it, inserted] =
      scope.blocks.try_emplace(getSpelling(), BlockDefinition{nullptr, getLoc(), false});
  if (inserted) {
    // Owned by the region from the start; placed among the defined blocks once its label
    // is read.
    it->second.block = new Block();
    scope.region->push_back(it->second.block);
  }
  dest = it->second.block;
  consumeToken();
  return success();
}
