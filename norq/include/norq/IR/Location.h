// Locations: where an operation, block argument or diagnostic comes from. A location is an
// attribute (uniqued, compared by handle); `Location` is the non-null handle that IR objects
// hold.
//
// Kinds: unknown; file:line:column; a name with an optional child location; and a fused
// location of several locations with optional metadata. A fused location reports, in
// diagnostics, its first known file location.
#pragma once

#include "norq/IR/BuiltinAttributes.h"

namespace norq {
namespace detail {
struct FileLineColLocStorage;
struct NameLocStorage;
struct FusedLocStorage;
} // namespace detail

class LocationAttr : public Attribute {
public:
  using Attribute::Attribute;
  LocationAttr() = default;
  template <ForeignHandleOf<LocationAttr, Attribute> T>
  explicit LocationAttr(const T &attr) : Attribute(attr.getImpl()) {}
  static bool classof(Attribute attr) { return attr && attr.getAbstractAttribute().isLocation(); }
};

class Location {
public:
  Location(LocationAttr loc) : impl(loc) { assert(loc && "location must not be null"); }
  Location(const LocationAttr::ImplType *storage) : impl(storage) {}
  LocationAttr operator->() const { return impl; }
  operator LocationAttr() const { return impl; }
  operator Attribute() const { return impl; }
  NORQContext *getContext() const { return impl.getContext(); }
  bool operator==(Location other) const { return impl == other.impl; }
  bool operator!=(Location other) const { return impl != other.impl; }
  template <typename U> bool isa() const { return zeth::isa<U>(Attribute(impl)); }
  template <typename U> U dyn_cast() const { return zeth::dyn_cast<U>(Attribute(impl)); }
  const void *getAsOpaquePointer() const { return impl.getAsOpaquePointer(); }
  static Location getFromOpaquePointer(const void *pointer) {
    return Location(static_cast<const LocationAttr::ImplType *>(pointer));
  }
  void print(raw_ostream &os) const { impl.print(os); }

private:
  LocationAttr impl;
};

inline raw_ostream &operator<<(raw_ostream &os, Location loc) {
  loc.print(os);
  return os;
}

class UnknownLoc : public Attribute::AttrBase<UnknownLoc, LocationAttr, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.unknown_loc";
};

class FileLineColLoc
    : public Attribute::AttrBase<FileLineColLoc, LocationAttr, detail::FileLineColLocStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.file_line_loc";
  static FileLineColLoc get(StringAttr filename, unsigned line, unsigned column);
  static FileLineColLoc get(NORQContext *context, StringRef filename, unsigned line,
                            unsigned column);
  StringAttr getFilename() const;
  unsigned getLine() const;
  unsigned getColumn() const;
};

class NameLoc : public Attribute::AttrBase<NameLoc, LocationAttr, detail::NameLocStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.name_loc";
  /// A missing child is unknown.
  static NameLoc get(StringAttr name, std::optional<Location> child = std::nullopt);
  StringAttr getName() const;
  Location getChildLoc() const;
};

class FusedLoc : public Attribute::AttrBase<FusedLoc, LocationAttr, detail::FusedLocStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.fused_loc";
  /// Fuses the locations, dropping unknown ones and repeats; a single location remains as it
  /// is, none gives an unknown location (unless metadata is given).
  static Location get(NORQContext *context, ArrayRef<Location> locations, Attribute metadata = {});
  ArrayRef<Location> getLocations() const;
  Attribute getMetadata() const;
};

/// The first file:line:column location inside `loc`, if any.
std::optional<FileLineColLoc> findFileLineColLoc(Location loc);

namespace detail {
/// Made and owned by the context's table of file locations (not the attribute uniquer), which
/// keeps them by file and line; see FileLineColLoc::get.
struct FileLineColLocStorage : public AttributeStorage {
  FileLineColLocStorage(Attribute file, unsigned line, unsigned column)
      : file(file), line(line), column(column) {}
  Attribute file;
  unsigned line, column;
};

struct NameLocStorage : public AttributeStorage {
  using KeyTy = std::pair<Attribute, Attribute>;
  NameLocStorage(Attribute name, Attribute child) : name(name), child(child) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(name, child); }
  static uint64_t hashKey(const KeyTy &key) { return zeth::hash_combine(key.first, key.second); }
  static NameLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<NameLocStorage>()) NameLocStorage(key.first, key.second);
  }
  Attribute name, child;
};

struct FusedLocStorage : public AttributeStorage {
  using KeyTy = std::pair<ArrayRef<Attribute>, Attribute>;
  FusedLocStorage(ArrayRef<Attribute> locations, Attribute metadata)
      : locations(locations), metadata(metadata) {}
  bool operator==(const KeyTy &key) const {
    return key.first == locations && key.second == metadata;
  }
  static uint64_t hashKey(const KeyTy &key) {
    return zeth::hash_combine(zeth::hash_combine_range(key.first.begin(), key.first.end()),
                              key.second);
  }
  static FusedLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<FusedLocStorage>())
        FusedLocStorage(allocator.copyInto(key.first), key.second);
  }
  ArrayRef<Attribute> locations;
  Attribute metadata;
};
} // namespace detail

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::UnknownLoc)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::FileLineColLoc)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::NameLoc)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::FusedLoc)
