// Pages of consecutive lines, each with a small open-addressing table of (line, column) keys.
#include "IR/FileLocationTable.h"
#include "norq/IR/NORQContext.h"
#include "zeth/ErrorHandling.h"

#include <cstdlib>

using namespace norq;
using namespace norq::detail;

namespace {
constexpr uint32_t kSmallColumns = 256;
// A page starts small, so that scattered lines cost little, and doubles as it fills.
constexpr uint32_t kInitialCapacity = 32;

} // namespace

struct FileLocationTable::Page {
  // A slot is the storage alone: its line and column are the key, and consecutive requests
  // read storages allocated one after another.
  FileLineColLocStorage **slots = nullptr;
  uint32_t capacity = 0; // a power of two
  uint32_t size = 0;

  ~Page() { std::free(slots); }

  /// The first slot to probe, before masking. Columns of source text are small, and then the
  /// slots follow the lines, four slots for three lines: consecutive requests read consecutive
  /// slots, which the cache fetches ahead, and a full page (256 slots) holds one location per
  /// line without a collision, 11 bytes of slots per line. A page that has not grown to that
  /// size yet wraps around, so that its lines still spread over all its slots. Larger columns
  /// are hashed over the whole table.
  static uint32_t home(unsigned line, unsigned column) {
    if (column < kSmallColumns)
      return line % kLinesPerPage * 4 / 3 + column;
    return uint32_t(zeth::hashMix((uint64_t(line) << 32) | column));
  }
  FileLineColLocStorage *find(unsigned line, unsigned column) const {
    uint32_t mask = capacity - 1;
    for (uint32_t i = home(line, column) & mask;; i = (i + 1) & mask) {
      FileLineColLocStorage *storage = slots[i];
      if (!storage || (storage->line == line && storage->column == column))
        return storage;
    }
  }
  static void place(FileLineColLocStorage **into, uint32_t capacity,
                    FileLineColLocStorage *storage) {
    uint32_t mask = capacity - 1;
    uint32_t i = home(storage->line, storage->column) & mask;
    while (into[i])
      i = (i + 1) & mask;
    into[i] = storage;
  }
  /// Adds a storage whose key is absent. A grown slot array replaces the old one, which goes
  /// back to the general allocator.
  void insert(FileLineColLocStorage *storage) {
    if ((size + 1) * 4 > capacity * 3) {
      uint32_t larger = capacity ? capacity * 2 : kInitialCapacity;
      auto **grown = static_cast<FileLineColLocStorage **>(
          std::calloc(larger, sizeof(FileLineColLocStorage *)));
      if (!grown)
        zeth::report_fatal_error("out of memory for file locations");
      for (uint32_t i = 0; i < capacity; ++i)
        if (slots[i])
          place(grown, larger, slots[i]);
      std::free(slots);
      slots = grown;
      capacity = larger;
    }
    place(slots, capacity, storage);
    ++size;
  }
};

struct FileLocationTable::Shard {
  std::mutex mutex;
  /// Pages by (file storage, line / kLinesPerPage).
  zeth::DenseMap<std::pair<const void *, unsigned>, Page *> pages;
  /// The page of the previous request: consecutive lines mostly share one.
  std::pair<const void *, unsigned> lastKey{nullptr, 0};
  Page *lastPage = nullptr;
  /// What every storage of the table is, found on the first request.
  const AbstractAttribute *abstractLocation = nullptr;
  zeth::BumpPtrAllocator allocator;

  ~Shard() {
    for (auto &entry : pages)
      entry.second->~Page();
  }

  Page *getPage(std::pair<const void *, unsigned> key) {
    if (lastPage && lastKey == key)
      return lastPage;
    Page *&page = pages[key];
    if (!page)
      page = new (allocator.Allocate(sizeof(Page), alignof(Page))) Page();
    lastKey = key;
    lastPage = page;
    return page;
  }
};

FileLocationTable::FileLocationTable() : shards(new Shard[kNumShards]) {}
FileLocationTable::~FileLocationTable() = default;

FileLineColLocStorage *FileLocationTable::get(NORQContext *context, Attribute file, unsigned line,
                                              unsigned column) {
  std::pair<const void *, unsigned> pageKey(file.getAsOpaquePointer(), line / kLinesPerPage);
  // One shard per file: a parse asks for the lines of one file, and its shard (with the page
  // of the previous request) stays in the cache.
  Shard &shard = shards[(zeth::hash_value(pageKey.first) >> 60) % kNumShards];

  std::lock_guard<std::mutex> lock(shard.mutex);
  Page *page = shard.getPage(pageKey);
  if (page->size)
    if (FileLineColLocStorage *existing = page->find(line, column))
      return existing;
  if (!shard.abstractLocation)
    shard.abstractLocation = &lookupAbstractAttribute(context, TypeID::get<FileLineColLoc>());
  auto *storage =
      new (shard.allocator.Allocate(sizeof(FileLineColLocStorage), alignof(FileLineColLocStorage)))
          FileLineColLocStorage(file, line, column);
  storage->initialize(*shard.abstractLocation);
  page->insert(storage);
  return storage;
}
