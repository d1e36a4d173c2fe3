// The context: dialect loading, registries and uniquers.
#include "norq/IR/NORQContext.h"
#include "IR/BuiltinCache.h"
#include "IR/FileLocationTable.h"
#include "norq/IR/BuiltinAttributes.h"
#include "norq/IR/BuiltinDialect.h"
#include "norq/IR/BuiltinTypes.h"
#include "norq/IR/Dialect.h"
#include "norq/IR/Operation.h"
#include "zeth/StringMap.h"

#include <atomic>
#include <map>
#include <set>
#include <shared_mutex>

using namespace norq;

// Holds the state of a context and implements the lookups that types, attributes and operation
// names make in it. Loading a dialect runs its constructor, and addType and addAttribute enter
// descriptions that lookupAbstract later finds through a small lock-free cache. Operation names
// are created on first use as unregistered and are replaced when an operation of that name is
// registered. Two shared mutexes split the work: one guards the type and attribute descriptions,
// the other the operation name tables. The maps own their entries by pointer, so addresses handed
// out survive growth of the tables.
struct NORQContext::Impl {
  DialectRegistry registry;
  // Loaded dialects, in load order, and by name.
  std::vector<std::unique_ptr<Dialect>> dialects;
  // Points into `dialects`, which owns them. The transparent comparison lets a StringRef be looked
  // up without making a std::string.
  std::map<std::string, Dialect *, std::less<>> dialectsByName;
  // Names of the dialects whose constructors are running now; this is what breaks cycles in
  // getOrLoadDialect.
  std::set<std::string, std::less<>> loading;
  bool allowUnregisteredDialects = false;

  StorageUniquer typeUniquer;
  StorageUniquer attributeUniquer;
  detail::FileLocationTable fileLocations;

  // Guards the two description maps below, but not the lookup slots, which are atomic.
  mutable std::shared_mutex registrationMutex;
  DenseMap<TypeID, std::unique_ptr<AbstractType>> abstractTypes;
  DenseMap<TypeID, std::unique_ptr<AbstractAttribute>> abstractAttributes;
  /// The descriptions found last, by a hash of their TypeID: each new storage needs its own,
  /// and these spare it the registration lock. A description never changes or goes away
  /// while the context lives, so a slot that names the TypeID asked for holds its answer.
  static constexpr unsigned kNumLookupSlots = 64;
  std::atomic<const AbstractType *> typeLookupSlots[kNumLookupSlots] = {};
  std::atomic<const AbstractAttribute *> attributeLookupSlots[kNumLookupSlots] = {};

  // Guards the three operation tables below. Only `operationNames` owns the descriptions; the
  // other two point to them.
  mutable std::shared_mutex opNameMutex;
  zeth::StringMap<std::unique_ptr<OperationName::Impl>> operationNames;
  DenseMap<TypeID, OperationName::Impl *> registeredOperations;
  // Kept beside the map because a DenseMap has no dependable iteration order.
  std::vector<OperationName::Impl *> registeredInOrder;

  DiagnosticEngine diagEngine;

  detail::BuiltinCache builtinCache;
};

NORQContext::NORQContext() : impl(std::make_unique<Impl>()) {
  // Must come first: the types and attributes made below need the descriptions that this dialect
  // registers.
  getOrLoadDialect<BuiltinDialect>();
  // Filled as a local and stored whole at the end, so that a call to getBuiltinCache made
  // meanwhile sees the initial cache and not a half-filled one.
  detail::BuiltinCache cache;
  // The width is the index itself and the largest width is included; entry 0 is left at its
  // initial value.
  for (unsigned width = 1; width <= detail::BuiltinCache::kMaxCachedWidth; ++width)
    cache.signlessIntegers[width] = IntegerType::get(this, width).getAsOpaquePointer();
  cache.index = IndexType::get(this).getAsOpaquePointer();
  cache.emptyDictionary = DictionaryAttr::get(this, {}).getAsOpaquePointer();
  impl->builtinCache = cache;
}
// The delegated constructor has loaded the builtin dialect by now. Appending the registry only
// records constructors and loads nothing.
NORQContext::NORQContext(const DialectRegistry &registry) : NORQContext() {
  appendDialectRegistry(registry);
}
NORQContext::~NORQContext() {
  // Dialects go first (they may own interfaces that refer to the context); storages are
  // freed with the uniquers' arenas.
  impl->dialects.clear();
}

// Returns the loaded dialect, or constructs it with `ctor`. The result is null while the same name
// is still under construction: if A's constructor loads B and B's asks for A, B gets null instead
// of endless recursion.
Dialect *NORQContext::getOrLoadDialect(StringRef name, TypeID id,
                                       function_ref<std::unique_ptr<Dialect>()> ctor) {
  (void)id;
  if (Dialect *loaded = getLoadedDialect(name))
    return loaded;
  if (isDialectLoading(name))
    return nullptr;
  impl->loading.insert(name.str());
  // The constructor may load other dialects. These enter the tables before this one, so `dialects`
  // lists dependencies ahead of the dialect that loaded them.
  std::unique_ptr<Dialect> dialect = ctor();
  impl->loading.erase(impl->loading.find(name));
  Dialect *result = dialect.get();
  // Entered only after the constructor has returned, so until then getLoadedDialect gives null for
  // this name.
  impl->dialectsByName[name.str()] = result;
  impl->dialects.push_back(std::move(dialect));
  return result;
}

Dialect *NORQContext::getOrLoadDialect(StringRef name) {
  if (Dialect *loaded = getLoadedDialect(name))
    return loaded;
  // A name that is neither loaded nor in the registry gives null.
  const auto *entry = impl->registry.lookup(name);
  return entry ? entry->second(this) : nullptr;
}

Dialect *NORQContext::getLoadedDialect(StringRef name) const {
  auto it = impl->dialectsByName.find(name);
  return it == impl->dialectsByName.end() ? nullptr : it->second;
}

std::vector<Dialect *> NORQContext::getLoadedDialects() const {
  std::vector<Dialect *> result;
  for (auto &dialect : impl->dialects)
    result.push_back(dialect.get());
  return result;
}

bool NORQContext::isDialectLoading(StringRef name) const {
  return impl->loading.find(name) != impl->loading.end();
}

// Merges by name: an entry already present is kept and the new one is dropped. Dialects already
// loaded are not affected.
void NORQContext::appendDialectRegistry(const DialectRegistry &registry) {
  for (StringRef name : registry.getDialectNames()) {
    const auto *entry = registry.lookup(name);
    impl->registry.insert(name, entry->first, entry->second);
  }
}
const DialectRegistry &NORQContext::getDialectRegistry() const { return impl->registry; }

void NORQContext::loadAllAvailableDialects() {
  for (StringRef name : impl->registry.getDialectNames())
    getOrLoadDialect(name);
}

bool NORQContext::allowsUnregisteredDialects() const { return impl->allowUnregisteredDialects; }
void NORQContext::allowUnregisteredDialects(bool allow) { impl->allowUnregisteredDialects = allow; }

DiagnosticEngine &NORQContext::getDiagEngine() { return impl->diagEngine; }

// The cast is needed because lookup takes a mutable context; it only reads the tables, under a
// shared lock.
std::optional<RegisteredOperationName> NORQContext::getRegisteredOperation(StringRef name) const {
  return RegisteredOperationName::lookup(name, const_cast<NORQContext *>(this));
}
std::optional<RegisteredOperationName> NORQContext::getRegisteredOperation(TypeID typeID) const {
  return RegisteredOperationName::lookup(typeID, const_cast<NORQContext *>(this));
}
std::vector<RegisteredOperationName> NORQContext::getRegisteredOperations() const {
  std::shared_lock<std::shared_mutex> lock(impl->opNameMutex);
  std::vector<RegisteredOperationName> result;
  // The list is filled only by RegisteredOperationName::insert, so the registered info can be
  // dereferenced without a check.
  for (OperationName::Impl *name : impl->registeredInOrder)
    result.push_back(*OperationName(name).getRegisteredInfo());
  return result;
}

// ----- Registry ------------------------------------------------------------------------------

void DialectRegistry::insert(StringRef name, TypeID id, Constructor ctor) {
  // The first constructor given for a name wins; a later one is ignored without an error.
  for (auto &entry : entries)
    if (entry.first == name)
      return;
  entries.emplace_back(name.str(), std::make_pair(id, std::move(ctor)));
}
const std::pair<TypeID, DialectRegistry::Constructor> *
DialectRegistry::lookup(StringRef name) const {
  // The result points into `entries`, so it should not be kept across an insert.
  for (auto &entry : entries)
    if (entry.first == name)
      return &entry.second;
  return nullptr;
}
// The names are views of the strings in `entries`, not copies, and come in order of insertion.
std::vector<StringRef> DialectRegistry::getDialectNames() const {
  std::vector<StringRef> names;
  for (auto &entry : entries)
    names.push_back(entry.first);
  return names;
}

// ----- Registration of types, attributes and operations ---------------------------------------

void Dialect::addType(TypeID typeID, StringRef typeName) {
  auto &impl = context->getImpl();
  std::unique_lock<std::shared_mutex> lock(impl.registrationMutex);
  // The map is keyed by TypeID alone, so registering one type again is fatal even when another
  // dialect or name is given.
  auto [it, inserted] = impl.abstractTypes.try_emplace(
      typeID, std::make_unique<AbstractType>(*this, typeID, typeName));
  if (!inserted)
    zeth::report_fatal_error("type '" + typeName + "' is registered twice");
}

void Dialect::addAttribute(TypeID typeID, StringRef attrName, bool isTyped, bool isLocation) {
  auto &impl = context->getImpl();
  std::unique_lock<std::shared_mutex> lock(impl.registrationMutex);
  // The same rule as for types: one description per TypeID in a context, and a second one is
  // fatal.
  auto [it, inserted] = impl.abstractAttributes.try_emplace(
      typeID, std::make_unique<AbstractAttribute>(*this, typeID, attrName, isTyped, isLocation));
  if (!inserted)
    zeth::report_fatal_error("attribute '" + attrName + "' is registered twice");
}

/// The description registered for `typeID` in `descriptions`, through `slots`.
template <typename Abstract, typename Map>
static const Abstract &lookupAbstract(std::atomic<const Abstract *> *slots,
                                      std::shared_mutex &mutex, const Map &descriptions,
                                      TypeID typeID, const char *missing) {
  // Different TypeIDs may share a slot. They then overwrite each other's entry, which costs a
  // locked lookup but never gives a wrong answer, as the TypeID is compared below.
  std::atomic<const Abstract *> &slot =
      slots[zeth::hash_value(typeID.getAsOpaquePointer()) % NORQContext::Impl::kNumLookupSlots];
  // The acquire pairs with the release store below: a thread that sees the pointer also sees the
  // finished description, though it never took the lock.
  if (const Abstract *cached = slot.load(std::memory_order_acquire);
      cached && cached->getTypeID() == typeID)
    return *cached;
  std::shared_lock<std::shared_mutex> lock(mutex);
  auto it = descriptions.find(typeID);
  // Nothing is created on demand here; the dialect must have registered the TypeID before its
  // first use.
  if (it == descriptions.end())
    zeth::report_fatal_error(missing);
  // Several threads may store here at once under the shared lock. Whichever pointer remains is a
  // valid description.
  slot.store(it->second.get(), std::memory_order_release);
  return *it->second;
}

const AbstractType &norq::detail::lookupAbstractType(NORQContext *context, TypeID typeID) {
  auto &impl = context->getImpl();
  return lookupAbstract(impl.typeLookupSlots, impl.registrationMutex, impl.abstractTypes, typeID,
                        "a type is used whose dialect is not loaded in the context");
}
const AbstractAttribute &norq::detail::lookupAbstractAttribute(NORQContext *context,
                                                               TypeID typeID) {
  auto &impl = context->getImpl();
  return lookupAbstract(impl.attributeLookupSlots, impl.registrationMutex, impl.abstractAttributes,
                        typeID, "an attribute is used whose dialect is not loaded in the context");
}
const detail::BuiltinCache &norq::detail::getBuiltinCache(NORQContext *context) {
  return context->getImpl().builtinCache;
}
StorageUniquer &norq::detail::getTypeUniquer(NORQContext *context) {
  return context->getImpl().typeUniquer;
}
StorageUniquer &norq::detail::getAttributeUniquer(NORQContext *context) {
  return context->getImpl().attributeUniquer;
}
detail::FileLocationTable &norq::detail::getFileLocationTable(NORQContext *context) {
  return context->getImpl().fileLocations;
}

NORQContext *Type::getContext() const { return getDialect().getContext(); }
NORQContext *Attribute::getContext() const { return getDialect().getContext(); }

OperationName::OperationName(StringRef name, NORQContext *context) {
  auto &ctx = context->getImpl();
  {
    // The common case, a name seen before, needs only the shared lock.
    std::shared_lock<std::shared_mutex> lock(ctx.opNameMutex);
    auto it = ctx.operationNames.find(name);
    if (it != ctx.operationNames.end()) {
      impl = it->second.get();
      return;
    }
  }
  // Made between the two locks, so that the attribute uniquer does its work while `opNameMutex` is
  // not held.
  StringAttr nameAttr = StringAttr::get(context, name);
  std::unique_lock<std::shared_mutex> lock(ctx.opNameMutex);
  auto &slot = ctx.operationNames[name];
  // Checked again, because another thread may have entered the name after the shared lock was
  // released. In that case its description is used.
  if (!slot) {
    // For "a.b.c" the dialect is "a". A name without a dot, or one whose dialect is not loaded,
    // gets a null dialect; the dialect is not loaded from here.
    StringRef ns = name.split('.').first;
    Dialect *dialect = name.contains('.') ? context->getLoadedDialect(ns) : nullptr;
    slot = std::make_unique<Impl>(nameAttr, dialect, TypeID(), InterfaceMap());
    slot->keepPropertyLayout();
  }
  impl = slot.get();
}

void RegisteredOperationName::insert(std::unique_ptr<OperationName::Impl> opImpl,
                                     ArrayRef<StringRef> attrNames) {
  // `opImpl` must have a dialect, since the context is reached through it.
  NORQContext *context = opImpl->getDialect()->getContext();
  auto &ctx = context->getImpl();
  // Done before the lock is taken, like the name attribute in the OperationName constructor. The
  // order of `attrNames` is kept.
  for (StringRef attrName : attrNames)
    opImpl->attributeNames.push_back(StringAttr::get(context, attrName));
  StringRef name = opImpl->getName().getValue();
  std::unique_lock<std::shared_mutex> lock(ctx.opNameMutex);
  auto &slot = ctx.operationNames[name];
  // An unregistered entry of this name may be replaced, a registered one may not.
  if (slot && slot->isRegistered())
    zeth::report_fatal_error("operation '" + name + "' is registered twice");
  // Taken before `opImpl` is moved into the table, since the tables below still need the address.
  OperationName::Impl *raw = opImpl.get();
  raw->keepPropertyLayout();
  // An unregistered name made earlier stays alive for the operations that hold it.
  if (slot)
    ctx.operationNames.try_emplace(("\x01unregistered." + name).str(), std::move(slot));
  // From here on new lookups of the name find the registered description, while an OperationName
  // made earlier keeps pointing to the unregistered one.
  slot = std::move(opImpl);
  ctx.registeredOperations[raw->getTypeID()] = raw;
  ctx.registeredInOrder.push_back(raw);
}

std::optional<RegisteredOperationName> RegisteredOperationName::lookup(StringRef name,
                                                                       NORQContext *context) {
  auto &ctx = context->getImpl();
  std::shared_lock<std::shared_mutex> lock(ctx.opNameMutex);
  auto it = ctx.operationNames.find(name);
  // A name that is merely known, because an OperationName was made from it, does not count as
  // found.
  if (it == ctx.operationNames.end() || !it->second->isRegistered())
    return std::nullopt;
  return RegisteredOperationName(it->second.get());
}
std::optional<RegisteredOperationName> RegisteredOperationName::lookup(TypeID typeID,
                                                                       NORQContext *context) {
  auto &ctx = context->getImpl();
  std::shared_lock<std::shared_mutex> lock(ctx.opNameMutex);
  // A missing key gives a null pointer. Unregistered names never enter this map, so no further
  // check is needed.
  OperationName::Impl *impl = ctx.registeredOperations.lookup(typeID);
  if (!impl)
    return std::nullopt;
  return RegisteredOperationName(impl);
}
