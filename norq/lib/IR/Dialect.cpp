// The dialect base and its default hooks.
#include "norq/IR/Dialect.h"
#include "norq/IR/Operation.h"

using namespace norq;

// Provides the state and default behaviour that concrete dialects build on. The default hooks add
// no patterns, offer no parser or printer and accept attributes, so a dialect overrides just what
// it needs. Interfaces are owned by the dialect and looked up by ID, and promises of interfaces
// are kept in a separate list of operation and interface pairs.
DialectInterface::~DialectInterface() = default;
NORQContext *DialectInterface::getContext() const { return dialect->getContext(); }

Dialect::Dialect(StringRef name, NORQContext *context, TypeID id)
    : name(name.str()), context(context), dialectID(id) {}
Dialect::~Dialect() = default;

void Dialect::getCanonicalizationPatterns(RewritePatternSet &) const {}
// Null tells the caller that no constant was made.
Operation *Dialect::materializeConstant(OpBuilder &, Attribute, Type, Location) { return nullptr; }
std::optional<Dialect::ParseOpHook> Dialect::getParseOperationHook(StringRef) const {
  return std::nullopt;
}
Dialect::OperationPrinter Dialect::getOperationPrinter(Operation *) const { return {}; }
LogicalResult Dialect::verifyRegionArgAttribute(Operation *, unsigned, unsigned, NamedAttribute) {
  return success();
}
LogicalResult Dialect::verifyRegionResultAttribute(Operation *, unsigned, unsigned,
                                                   NamedAttribute) {
  return success();
}
LogicalResult Dialect::verifyOperationAttribute(Operation *, NamedAttribute) { return success(); }
void *Dialect::getRegisteredInterfaceForOp(TypeID, OperationName) { return nullptr; }

const DialectInterface *Dialect::getRegisteredInterface(TypeID interfaceID) const {
  for (const auto &interface : interfaces)
    if (interface->getID() == interfaceID)
      return interface.get();
  return nullptr;
}
void Dialect::addInterface(std::unique_ptr<DialectInterface> interface) {
  // One interface is kept per ID. A later one replaces and destroys the earlier, so pointers
  // obtained from getRegisteredInterface before that must not be used again.
  for (auto &existing : interfaces)
    if (existing->getID() == interface->getID()) {
      existing = std::move(interface);
      return;
    }
  interfaces.push_back(std::move(interface));
}

void Dialect::declarePromisedInterface(TypeID opID, TypeID interfaceID) {
  // Declaring the same pair twice keeps one entry.
  if (!hasPromisedInterface(opID, interfaceID))
    promised.emplace_back(opID, interfaceID);
}
bool Dialect::hasPromisedInterface(TypeID opID, TypeID interfaceID) const {
  return zeth::is_contained(promised, std::make_pair(opID, interfaceID));
}
