// The registry of identities for classes without an explicit one.
#include "norq/IR/TypeID.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

using namespace norq;

TypeID norq::detail::registerImplicitTypeID(StringRef name) {
  static std::mutex mutex;
  static auto *registry = new std::unordered_map<std::string, std::unique_ptr<SelfOwningTypeID>>();
  std::lock_guard<std::mutex> lock(mutex);
  auto &slot = (*registry)[name.str()];
  if (!slot)
    slot = std::make_unique<SelfOwningTypeID>();
  return slot->get();
}
