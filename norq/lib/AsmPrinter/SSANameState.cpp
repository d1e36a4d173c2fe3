// The names of values and blocks in printed IR, computed for each scope before it is printed.
#include "AsmPrinterImpl.h"
#include "norq/Interfaces/OpAsmInterface.h"

#include <algorithm>
#include <charconv>

using namespace norq;

// ----- The walk ------------------------------------------------------------------------------

void SSANameState::pushScope() {
  // A scope left earlier is reused: its names were cleared when it was left.
  if (depth == scopes.size()) {
    scopes.emplace_back();
  } else {
    scopes[depth].nextValueID = 0;
    scopes[depth].nextArgumentID = 0;
  }
  ++depth;
}

// The counters are left alone here, since pushScope resets them on reuse. Names already handed out
// stay in valueNames, so a value can still be printed after its scope is left.
void SSANameState::popScope() { scopes[--depth].usedNames.clear(); }

static bool isIsolated(Operation *op) { return op->hasTrait<OpTrait::IsIsolatedFromAbove>(); }

// The operation's results and the regions of a non-isolated operation share the scope pushed here.
// An isolated operation gets a scope for each region from enterIsolated instead.
void SSANameState::numberOperation(Operation *op) {
  rootOp = op;
  pushScope();
  numberResults(op);
  if (op->getNumRegions() && !enterIsolated(op))
    for (Region &region : op->getRegions())
      numberRegion(region);
  popScope();
}

// Printing starts at a block whose region is not walked, so the block is called ^bb0 whatever its
// position, and its arguments are numbered like results (%0, %1) rather than as %arg0.
void SSANameState::numberBlock(Block &block) {
  rootBlock = &block;
  pushScope();
  blockIDs.insert({&block, 0});
  numberBlockArguments(block, /*isEntry=*/false);
  for (Operation &op : block)
    numberNested(&op);
  popScope();
}

// An isolated operation gets names for its results only. What it holds is named on demand, when
// enterIsolated reaches it through the printer or a lookup, so large nested bodies cost nothing
// until then.
void SSANameState::numberNested(Operation *op) {
  numberResults(op);
  if (op->getNumRegions() == 0 || isIsolated(op))
    return;
  for (Region &region : op->getRegions())
    numberRegion(region);
}

void SSANameState::numberIsolatedRegions(Operation *op) {
  // Regions of an isolated operation cannot see the names outside it, so each starts afresh.
  for (Region &region : op->getRegions()) {
    // The new scope goes on top of the current one and leaves its counters and used names
    // untouched, so an isolated operation can be named while another scope is in progress.
    pushScope();
    numberRegion(region);
    popScope();
  }
}

// Block numbers restart at ^bb0 in each region, but the value and argument counters belong to the
// scope. Two regions of one non-isolated operation both have a ^bb0, while their entry arguments
// continue as %arg0, %arg1.
void SSANameState::numberRegion(Region &region) {
  unsigned blockID = 0;
  for (Block &block : region) {
    blockIDs.insert({&block, blockID});
    numberBlockArguments(block, /*isEntry=*/blockID == 0);
    ++blockID;
    // Names follow the order of the text: each operation's results before what it holds.
    for (Operation &op : block)
      numberNested(&op);
  }
}

// Returns true only when this call did the naming. The insertion doubles as the test, so a second
// call for the same operation returns false and leaves its names as they are.
bool SSANameState::enterIsolated(Operation *op) {
  if (!isIsolated(op) || !namedIsolated.insert(op).second)
    return false;
  numberIsolatedRegions(op);
  return true;
}

// Dropping the mark together with the names matters: with the mark kept, a later lookup would take
// the regions for named and find nothing.
void SSANameState::leaveIsolated(Operation *op) {
  namedIsolated.erase(op);
  forgetRegions(op);
}

void SSANameState::forgetRegions(Operation *op) {
  for (Region &region : op->getRegions())
    for (Block &block : region) {
      blockIDs.erase(&block);
      for (BlockArgument arg : block.getArguments())
        valueNames.erase(arg);
      for (Operation &nested : block) {
        for (OpResult result : nested.getResults())
          valueNames.erase(result);
        if (!resultGroups.empty())
          resultGroups.erase(&nested);
        // A nested isolated operation forgot its own regions when it was printed.
        if (nested.getNumRegions() && !isIsolated(&nested))
          forgetRegions(&nested);
      }
    }
}

// The root operation itself does not count as being under the root. With a block as root, the walk
// goes up until it meets an operation that sits directly in that block.
bool SSANameState::isUnderRoot(Operation *op) const {
  if (rootOp)
    return rootOp->isProperAncestor(op);
  for (; op; op = op->getParentOp())
    if (op->getBlock() == rootBlock)
      return true;
  return false;
}

// The search starts at `parent` itself and stops at the nearest isolated operation, the one whose
// regions form the value's scope. True means that new names exist and a failed lookup is worth
// repeating.
bool SSANameState::nameScopeAround(Operation *parent) {
  while (parent && !isIsolated(parent))
    parent = parent->getParentOp();
  return parent && isUnderRoot(parent) && enterIsolated(parent);
}

const unsigned *SSANameState::lookupName(Value value) {
  auto it = valueNames.find(value);
  if (it != valueNames.end())
    return &it->second;
  // The search begins at the operation around the value's block. For a result of an isolated
  // operation that lies above the operation itself, because its results are named in the enclosing
  // scope.
  Operation *parent = isa<OpResult>(value) ? cast<OpResult>(value).getOwner()->getParentOp()
                                           : cast<BlockArgument>(value).getOwner()->getParentOp();
  if (!nameScopeAround(parent))
    return nullptr;
  it = valueNames.find(value);
  return it == valueNames.end() ? nullptr : &it->second;
}

void SSANameState::numberBlockArguments(Block &block, bool isEntry) {
  for (BlockArgument arg : block.getArguments()) {
    // Entry arguments have a counter of their own; other block arguments share one with results.
    // Two entry arguments, one unnamed result and an argument of the second block become %arg0,
    // %arg1, %0 and %1.
    unsigned name =
        isEntry ? pack(kArgument, scope().nextArgumentID++) : pack(kNumber, scope().nextValueID++);
    valueNames.insert({arg, name});
  }
}

// Results are named in groups, each starting at a result with a suggested name, plus one at result
// 0. With five results and the name `a` suggested for result 2, the starts are {0, 2} and the
// groups are %0 for results 0-1 and %a for results 2-4.
void SSANameState::numberResults(Operation *op) {
  unsigned numResults = op->getNumResults();
  if (numResults == 0)
    return;
  SmallVector<std::pair<unsigned, StringRef>, 2> suggested;
  if (useSuggestedNames) {
    if (auto asmOp = dyn_cast<OpAsmOpInterface>(op)) {
      asmOp.getAsmResultNames([&](Value value, StringRef name) {
        auto result = dyn_cast_or_null<OpResult>(value);
        // Empty names must be dropped here because uniqueName reads the first character
        // unconditionally.
        if (!result || result.getOwner() != op || name.empty())
          return;
        // The text may be a temporary of the hook's; keep a copy.
        suggested.push_back({result.getResultNumber(), nameStorage.save(name)});
      });
    }
  }
  if (suggested.empty()) {
    // One number covers all the results. No entry goes into resultGroups, and the lookups take a
    // missing entry as a single group from result 0.
    valueNames.insert({op->getResult(0), pack(kNumber, scope().nextValueID++)});
    return;
  }
  // A later suggestion for the same result replaces an earlier one.
  std::stable_sort(suggested.begin(), suggested.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  // Filled in ascending order and always beginning with 0; printValueID relies on both for its
  // binary search.
  SmallVector<unsigned, 2> starts;
  if (suggested.front().first != 0) {
    starts.push_back(0);
    valueNames.insert({op->getResult(0), pack(kNumber, scope().nextValueID++)});
  }
  for (size_t i = 0; i < suggested.size(); ++i) {
    if (i + 1 < suggested.size() && suggested[i + 1].first == suggested[i].first)
      continue;
    starts.push_back(suggested[i].first);
    valueNames.insert({op->getResult(suggested[i].first), uniqueName(suggested[i].second)});
  }
  // A single start can only be 0, which is what a missing entry already means, so nothing is
  // stored for it.
  if (starts.size() > 1)
    resultGroups.insert({op, std::move(starts)});
}

// ----- Unique names --------------------------------------------------------------------------

static bool isValueNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '.' || c == '-';
}

/// Names of the form `argN` belong to entry-block arguments.
static bool isArgumentName(StringRef name) {
  if (name.size() < 4 || !name.starts_with("arg"))
    return false;
  return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects a non-empty suggestion. `1st` becomes `_1st` and `a b` becomes `a_b`; a name already
// used in the scope, or one of the form `argN`, gets a numeric suffix.
unsigned SSANameState::uniqueName(StringRef suggestion) {
  // Characters a value name cannot hold become '_'; a leading digit would read as a number.
  SmallVector<char, 32> text;
  if (suggestion.front() >= '0' && suggestion.front() <= '9')
    text.push_back('_');
  for (char c : suggestion)
    text.push_back(isValueNameChar(c) ? c : '_');
  StringRef name(text.data(), text.size());

  DenseMap<StringRef, unsigned> &used = scope().usedNames;
  auto it = used.find(name);
  if (it == used.end() && !isArgumentName(name)) {
    // `name` points into the local buffer, so both the key and the custom name must refer to a
    // stored copy.
    StringRef stored = nameStorage.save(name);
    used.insert({stored, 0});
    customNames.push_back(stored);
    return pack(kCustom, unsigned(customNames.size() - 1));
  }
  // An unused `arg0` is entered only to hold its suffix counter, and the value becomes %arg0_0.
  if (it == used.end())
    it = used.insert({nameStorage.save(name), 0}).first;
  StringRef base = it->first;
  // The next suffix to try lives with the base name, so repeats cost one probe each.
  SmallVector<char, 40> candidate(base.begin(), base.end());
  candidate.push_back('_');
  // A suffixed name may itself have been suggested. After `x` and `x_0`, a second `x` tries x_0,
  // finds it taken and becomes x_1, leaving 2 as the next suffix to try.
  for (unsigned suffix = it->second;; ++suffix) {
    candidate.resize(base.size() + 1);
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof(digits), suffix).ptr;
    candidate.append(digits, end);
    StringRef spelled(candidate.data(), candidate.size());
    if (used.contains(spelled))
      continue;
    used.find(base)->second = suffix + 1;
    StringRef stored = nameStorage.save(spelled);
    used.insert({stored, 0});
    customNames.push_back(stored);
    return pack(kCustom, unsigned(customNames.size() - 1));
  }
}

// ----- Lookups -------------------------------------------------------------------------------

void SSANameState::printName(unsigned name, raw_ostream &os) const {
  // The payload is the printed number for the first two kinds and an index into customNames for
  // the third.
  unsigned payload = name & kPayloadMask;
  switch (NameKind(name >> kKindShift)) {
  case kNumber:
    os << '%' << payload;
    return;
  case kArgument:
    os << "%arg" << payload;
    return;
  case kCustom:
    os << '%' << customNames[payload];
    return;
  }
}

void SSANameState::printValueID(Value value, raw_ostream &os) {
  if (!value) {
    os << "<<NULL VALUE>>";
    return;
  }
  auto result = dyn_cast<OpResult>(value);
  if (!result) {
    if (const unsigned *name = lookupName(value))
      printName(*name, os);
    else
      os << "<<UNKNOWN SSA VALUE>>";
    return;
  }
  // A result is named through the first result of its group.
  Operation *owner = result.getOwner();
  unsigned number = result.getResultNumber();
  unsigned start = 0, end = owner->getNumResults();
  const unsigned *name = lookupName(owner->getResult(0)); // names the owner's scope if need be
  if (end > 1 && name) {
    auto groups = resultGroups.find(owner);
    if (groups != resultGroups.end()) {
      const SmallVector<unsigned, 2> &starts = groups->second;
      // The first start is 0, so `next - 1` exists for every result number. With starts {0, 2} and
      // five results, result 3 gives start 2 and end 5 and prints as %a#1.
      auto next = std::upper_bound(starts.begin(), starts.end(), number);
      start = *(next - 1);
      if (next != starts.end())
        end = *next;
      if (start)
        name = lookupName(owner->getResult(start));
    }
  }
  if (!name) {
    os << "<<UNKNOWN SSA VALUE>>";
    return;
  }
  printName(*name, os);
  if (end - start > 1)
    os << '#' << (number - start);
}

// Expects at least one result. Groups of more than one result carry their size, as in `%0:2,
// %a:3`.
void SSANameState::printResultGroups(Operation *op, raw_ostream &os) {
  unsigned numResults = op->getNumResults();
  const unsigned *first = lookupName(op->getResult(0)); // names the scope if need be
  ArrayRef<unsigned> starts;
  unsigned single = 0;
  auto groups = first ? resultGroups.find(op) : resultGroups.end();
  if (groups != resultGroups.end())
    starts = groups->second;
  else
    starts = ArrayRef<unsigned>(&single, 1);
  for (size_t i = 0; i < starts.size(); ++i) {
    if (i)
      os << ", ";
    const unsigned *name = i == 0 ? first : lookupName(op->getResult(starts[i]));
    if (!name) {
      os << "<<UNKNOWN SSA VALUE>>";
      continue;
    }
    printName(*name, os);
    unsigned end = i + 1 < starts.size() ? starts[i + 1] : numResults;
    if (end - starts[i] > 1)
      os << ':' << (end - starts[i]);
  }
}

void SSANameState::printBlockName(Block *block, raw_ostream &os) {
  if (!block) {
    os << "<<NULL BLOCK>>";
    return;
  }
  auto it = blockIDs.find(block);
  // A block inside an isolated operation that has not been entered has no number yet; naming that
  // scope supplies it.
  if (it == blockIDs.end() && nameScopeAround(block->getParentOp()))
    it = blockIDs.find(block);
  if (it == blockIDs.end())
    os << "<<UNKNOWN BLOCK>>";
  else
    os << "^bb" << it->second;
}
