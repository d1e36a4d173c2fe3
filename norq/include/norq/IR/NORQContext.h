// NORQContext: owns everything that IR objects share: the loaded dialects, the uniqued types
// and attributes, the registered and unregistered operation names, and the diagnostic engine.
//
// Operations do not belong to the context; they belong to their parent block, or to whoever
// created them while detached. A context must outlive all IR that refers to it.
//
// Thread safety: dialect loading happens on one thread, before IR is processed in parallel.
// Type and attribute uniquing, operation-name lookup and diagnostics may be used from several
// threads at once.
#pragma once

#include "norq/IR/Diagnostics.h"
#include "norq/IR/TypeID.h"

#include <functional>
#include <memory>

namespace norq {
class AbstractType;
class AbstractAttribute;
class Dialect;
class OperationName;
class RegisteredOperationName;

/// A set of dialects that a context can load by name, as a tool registers them.
class DialectRegistry {
public:
  using Constructor = std::function<Dialect *(NORQContext *)>;
  template <typename... Dialects> void insert() { (insertOne<Dialects>(), ...); }
  void insert(StringRef name, TypeID id, Constructor ctor);
  /// The constructor for `name`, or null.
  const std::pair<TypeID, Constructor> *lookup(StringRef name) const;
  std::vector<StringRef> getDialectNames() const;

private:
  template <typename T> void insertOne();
  std::vector<std::pair<std::string, std::pair<TypeID, Constructor>>> entries;
};

class NORQContext {
public:
  NORQContext();
  explicit NORQContext(const DialectRegistry &registry);
  ~NORQContext();
  NORQContext(const NORQContext &) = delete;
  NORQContext &operator=(const NORQContext &) = delete;

  /// Returns the dialect loaded under `name`, or constructs it with `ctor`. The dialect is
  /// visible to `getLoadedDialect` only once its construction has finished, but
  /// `isDialectLoading(name)` is true during it.
  Dialect *getOrLoadDialect(StringRef name, TypeID id,
                            function_ref<std::unique_ptr<Dialect>()> ctor);
  template <typename T> T *getOrLoadDialect() {
    return static_cast<T *>(getOrLoadDialect(T::getDialectNamespace(), TypeID::get<T>(), [this] {
      return std::unique_ptr<Dialect>(new T(this));
    }));
  }
  /// Loads a dialect of the registry by name; null when the registry does not have it.
  Dialect *getOrLoadDialect(StringRef name);
  Dialect *getLoadedDialect(StringRef name) const;
  template <typename T> T *getLoadedDialect() const {
    return static_cast<T *>(getLoadedDialect(T::getDialectNamespace()));
  }
  std::vector<Dialect *> getLoadedDialects() const;
  bool isDialectLoading(StringRef name) const;
  void appendDialectRegistry(const DialectRegistry &registry);
  const DialectRegistry &getDialectRegistry() const;
  void loadAllAvailableDialects();

  /// Whether operations of dialects that are not loaded are accepted (off by default).
  bool allowsUnregisteredDialects() const;
  void allowUnregisteredDialects(bool allow = true);

  DiagnosticEngine &getDiagEngine();

  /// The registered operation of that name, if any.
  std::optional<RegisteredOperationName> getRegisteredOperation(StringRef name) const;
  std::optional<RegisteredOperationName> getRegisteredOperation(TypeID typeID) const;
  std::vector<RegisteredOperationName> getRegisteredOperations() const;

  // The framework's internals.
  struct Impl;
  Impl &getImpl() const { return *impl; }

private:
  std::unique_ptr<Impl> impl;
};

template <typename T> void DialectRegistry::insertOne() {
  insert(T::getDialectNamespace(), TypeID::get<T>(),
         [](NORQContext *context) { return context->getOrLoadDialect<T>(); });
}

} // namespace norq
