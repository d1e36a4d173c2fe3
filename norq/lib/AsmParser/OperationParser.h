// OperationParser: the operation-level half of the textual parser. It reads operations in
// their generic and custom forms, regions, blocks and their arguments, and resolves value
// and block names.
//
// Names: a value is visible in the region that defines it and in the regions nested in it,
// but not across an operation that is isolated from above; it must be defined before it is
// used, except in a block that a later block may dominate: a use in a block other than the
// entry of its region (or of an enclosing region, up to an isolated operation) may name a
// value defined further on in that region. Such a use gets a placeholder value that the
// definition replaces; a name still undefined when its region ends is an undeclared one.
// Whether the later definition dominates the use is the verifier's to check. Block labels
// are local to their region and may be used before their definition.
// Every block the parser creates is owned by its region from the start, so a parse that
// stops early leaves nothing to clean up beyond the IR it was building.
#pragma once

#include "AsmParserImpl.h"
#include "ValueTable.h"

namespace norq {
namespace detail {

class OperationParser : public Parser {
public:
  using UnresolvedOperand = OpAsmParser::UnresolvedOperand;
  using Argument = OpAsmParser::Argument;

  explicit OperationParser(ParserState &state) : Parser(state) {}
  /// A parse that failed may leave uses of placeholders in the IR, which outlives the parser.
  ~OperationParser();

  /// Reads every operation up to the end of the input into `body`, the block of the module
  /// that holds the file.
  ParseResult parseTopLevel(Block *body);

  // ----- Operations (OperationParser.cpp) -----------------------------------------------

  /// One operation with its results and trailing location, appended to `block`.
  ParseResult parseOperation(Block *block);
  /// The generic form after the quoted name: operands, successors, properties, regions,
  /// attributes and the function type. A properties dictionary goes into
  /// `state.propertiesAttr`.
  ParseResult parseGenericOperationAfterName(OperationState &state);

  // ----- Values, regions and blocks (RegionParser.cpp) ----------------------------------

  ParseResult parseOperand(UnresolvedOperand &result, bool allowResultNumber);
  /// The value that `operand` names, checked against `type` when given; null on failure.
  Value resolveOperand(const UnresolvedOperand &operand, Type type);
  ParseResult parseArgument(Argument &result, bool allowType, bool allowAttrs);
  /// `{...}`. `entryArguments`, when given, are the entry block's arguments.
  ParseResult parseRegion(Region &region, ArrayRef<Argument> entryArguments,
                          bool enableNameShadowing);
  ParseResult parseSuccessor(Block *&dest);

private:
  /// What one operation whose regions are being read asks of them.
  struct OperationScope {
    bool isIsolatedFromAbove;
    StringRef defaultDialect;
  };
  /// A definition of a value name: one block argument, or `count` consecutive results.
  struct ValueDefinition {
    Value value;      // the argument, or the group's first result
    Operation *owner; // the results' operation; null for an argument
    unsigned firstResult;
    unsigned count;
    SMLoc loc;
    Value get(unsigned index) const {
      return owner ? Value(owner->getResult(firstResult + index)) : value;
    }
  };
  /// A use of a name that no scope defined yet: `placeholder` stands for the value until the
  /// definition replaces it.
  struct ForwardUse {
    unsigned number;
    Value placeholder;
    SMLoc loc; // of the first use
  };
  struct ValueScope {
    ValueTable<ValueDefinition> values;
    /// Names used before their definition, in this scope's region or (once those end) in the
    /// regions nested in it.
    DenseMap<StringRef, SmallVector<ForwardUse, 1>> forwardUses;
    bool isIsolatedFromAbove = false;
  };
  struct BlockDefinition {
    Block *block;
    SMLoc firstUse;
    bool defined;
  };
  struct BlockScope {
    Region *region = nullptr;
    DenseMap<StringRef, BlockDefinition> blocks;
    /// The last block whose label (or implicit entry) has been read; blocks only referred to
    /// so far sit after it.
    Block *lastDefined = nullptr;
  };

  // Operations.
  ParseResult parseResultGroups(SmallVectorImpl<ResultGroup> &groups);
  ParseResult parseGenericOperation(Block *block, ArrayRef<ResultGroup> groups, SMLoc opLoc);
  ParseResult parseCustomOperation(Block *block, ArrayRef<ResultGroup> groups, SMLoc opLoc);
  /// The name of the generic form at the current token, checked; null when reported.
  [[gnu::noinline]] OperationName::Impl *resolveGenericName();
  /// The name of the custom form at the current token and its parse hook; nullopt when
  /// reported.
  [[gnu::noinline]] std::optional<OperationName>
  resolveCustomName(OperationName::ParseAssemblyFn &parseFn,
                    std::optional<Dialect::ParseOpHook> &dialectHook);
  [[gnu::noinline]] ParseResult reportHookFailure(SMLoc nameLoc, OperationName name);
  [[gnu::noinline]] ParseResult
  parseGenericOperandsAndProperties(OperationState &state,
                                    SmallVectorImpl<UnresolvedOperand> &operands);
  /// Checks the inherent attributes among the parsed attributes of a registered operation.
  [[gnu::noinline]] ParseResult verifyInherentAttributes(OperationState &state, SMLoc opLoc);
  [[gnu::noinline]] ParseResult parseGenericOperationTail(OperationState &state,
                                                          ArrayRef<UnresolvedOperand> operands,
                                                          SMLoc operandsLoc);
  /// Creates the operation, appends it to `block`, applies parsed properties, names its
  /// results and reads its trailing location.
  ParseResult finishOperation(Block *block, OperationState &state, ArrayRef<ResultGroup> groups,
                              SMLoc opLoc, SMLoc propertiesLoc);
  /// The registered name that the custom form `spelling` stands for, trying the default
  /// dialects and the builtin prefix; null when there is none.
  OperationName::Impl *lookupCustomOperationName(StringRef spelling);
  OperationName::Impl *lookupRegisteredName(StringRef prefix, StringRef spelling);
  /// Checks that an unregistered `name` may be used in the generic form.
  ParseResult checkUnregisteredName(StringRef name, SMLoc loc);
  void pushOperationScope(OperationName name);

  // Values.
  ValueDefinition *lookupValue(StringRef name);
  /// Reports why `operand` does not resolve (against `type`, when it names a value).
  [[gnu::noinline]] void reportBadUse(const UnresolvedOperand &operand,
                                      const ValueDefinition *definition, Type type);
  /// "use of value ... expects different type than prior uses": `used` here, `prior` before.
  [[gnu::noinline]] void reportTypeMismatch(const UnresolvedOperand &operand, Type used,
                                            Type prior);
  ParseResult defineValue(StringRef name, const ValueDefinition &definition, bool allowShadowing);
  void pushValueScope(bool isIsolatedFromAbove);
  void popValueScope();
  /// Whether a use here may name a value that a later block defines (see the file comment).
  bool mayUseLaterDefinition() const;
  /// The placeholder for a use of `operand` before its definition; null when reported.
  [[gnu::noinline]] Value useBeforeDefinition(const UnresolvedOperand &operand, Type type);
  /// Replaces the placeholders of `scope` for `name` with the values of `definition`.
  [[gnu::noinline]] ParseResult resolveForwardUses(ValueScope &scope, StringRef name,
                                                   const ValueDefinition &definition);
  /// At the end of the innermost scope's region: hands the uses still undefined to the
  /// enclosing scope, or reports the first of them when no enclosing block can define them.
  ParseResult finishForwardUses();

  // Blocks.
  ParseResult parseRegionBody(ArrayRef<Argument> entryArguments, bool enableNameShadowing);
  /// The entry block made from arguments a hook read; null when reported.
  [[gnu::noinline]] Block *createEntryBlock(ArrayRef<Argument> entryArguments,
                                            bool enableNameShadowing);
  /// `^name(args):`; null when reported.
  [[gnu::noinline]] Block *parseBlockHeader();
  ParseResult parseBlockOperations(Block *block);
  /// Places `block` after the last defined block of the current region and marks it defined.
  void placeDefinedBlock(Block *block);
  ParseResult finishBlockScope();
  void pushBlockScope(Region &region);
  void popBlockScope();

  SmallVector<OperationScope, 8> operationScopes;
  /// What each operation name asks of its regions, found once per parse: a module asks for
  /// every operation, and the trait and interface lookups cost more than the table.
  DenseMap<OperationName::Impl *, OperationScope> scopesByName;
  // Scopes are reused as the parser enters and leaves regions, so that their tables keep
  // their memory; `activeValueScopes` and `activeBlockScopes` count the ones in use.
  std::vector<ValueScope> valueScopes;
  std::vector<BlockScope> blockScopes;
  size_t activeValueScopes = 0;
  size_t activeBlockScopes = 0;
  /// Owns the placeholders of uses before definitions (its arguments).
  Block placeholders;
  /// Lookups of custom-form names to the registered name (null for none): full names, and
  /// (default dialect, spelling) pairs.
  DenseMap<StringRef, OperationName::Impl *> fullNameCache;
  RecentSpellings<OperationName::Impl *> recentFullNames; // its front
  DenseMap<std::pair<StringRef, StringRef>, OperationName::Impl *> customNameCache;
};

} // namespace detail
} // namespace norq
