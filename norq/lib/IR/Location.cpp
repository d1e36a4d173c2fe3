// Construction of locations.
#include "norq/IR/Location.h"
#include "IR/FileLocationTable.h"

using namespace norq;

// Builds the location attributes and searches them for a source position. File positions are
// stored in the context's own location table, while named and fused locations go through the
// general attribute storage. Fusing normalises its input first, so its result may be a plain or an
// unknown location. findFileLineColLoc then unwraps names and fused lists until it meets a file
// position.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::UnknownLoc)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::FileLineColLoc)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::NameLoc)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::FusedLoc)

FileLineColLoc FileLineColLoc::get(StringAttr filename, unsigned line, unsigned column) {
  NORQContext *context = filename.getContext();
  return FileLineColLoc(detail::getFileLocationTable(context).get(context, filename, line, column));
}
FileLineColLoc FileLineColLoc::get(NORQContext *context, StringRef filename, unsigned line,
                                   unsigned column) {
  return get(StringAttr::get(context, filename), line, column);
}
StringAttr FileLineColLoc::getFilename() const { return StringAttr(getImpl()->file); }
unsigned FileLineColLoc::getLine() const { return getImpl()->line; }
unsigned FileLineColLoc::getColumn() const { return getImpl()->column; }

NameLoc NameLoc::get(StringAttr name, std::optional<Location> child) {
  // A missing child is stored as an unknown location, so getChildLoc can wrap the stored attribute
  // without a null check.
  Attribute childAttr = child ? Attribute(*child) : Attribute(UnknownLoc::get(name.getContext()));
  return Base::get(name.getContext(), Attribute(name), childAttr);
}
StringAttr NameLoc::getName() const { return StringAttr(getImpl()->name); }
Location NameLoc::getChildLoc() const { return Location(LocationAttr(getImpl()->child)); }

Location FusedLoc::get(NORQContext *context, ArrayRef<Location> locations, Attribute metadata) {
  // Parts keep the order of their first appearance, and later duplicates are dropped.
  SmallVector<Attribute, 4> unique;
  for (Location loc : locations) {
    if (loc.isa<UnknownLoc>())
      continue;
    // Fused locations without metadata flatten into their parts.
    if (auto fused = loc.dyn_cast<FusedLoc>(); fused && !fused.getMetadata()) {
      for (Location inner : fused.getLocations())
        if (!zeth::is_contained(unique, Attribute(inner)))
          unique.push_back(inner);
      continue;
    }
    if (!zeth::is_contained(unique, Attribute(loc)))
      unique.push_back(loc);
  }
  // Without metadata a wrapper around fewer than two parts adds nothing: {unknown, a, a} yields a
  // itself. With metadata the fused location is kept, even around one part or none, since it
  // carries the metadata.
  if (!metadata) {
    if (unique.empty())
      return UnknownLoc::get(context);
    if (unique.size() == 1)
      return Location(LocationAttr(unique.front()));
  }
  return FusedLoc(Base::get(context, ArrayRef<Attribute>(unique), metadata));
}
ArrayRef<Location> FusedLoc::getLocations() const {
  // The stored attributes are viewed as locations in place, without a copy, which needs both
  // handle types to have the same size.
  static_assert(sizeof(Location) == sizeof(Attribute), "locations are attribute handles");
  ArrayRef<Attribute> locs = getImpl()->locations;
  return ArrayRef<Location>(reinterpret_cast<const Location *>(locs.data()), locs.size());
}
Attribute FusedLoc::getMetadata() const { return getImpl()->metadata; }

std::optional<FileLineColLoc> norq::findFileLineColLoc(Location loc) {
  // Iterative, since locations can nest deeply in generated IR.
  SmallVector<Location, 8> worklist = {loc};
  while (!worklist.empty()) {
    Location current = worklist.pop_back_val();
    if (auto file = current.dyn_cast<FileLineColLoc>())
      return file;
    if (auto name = current.dyn_cast<NameLoc>()) {
      worklist.push_back(name.getChildLoc());
    } else if (auto fused = current.dyn_cast<FusedLoc>()) {
      ArrayRef<Location> inner = fused.getLocations();
      // Pushed from last to first, so the stack pops the first part first and the search returns
      // the first file position in reading order.
      for (size_t i = inner.size(); i > 0; --i)
        worklist.push_back(inner[i - 1]);
    }
  }
  return std::nullopt;
}
