// Pages of consecutive lines, each with a small open-addressing table of (line, column) keys.
#include "IR/FileLocationTable.h"
#include "norq/IR/NORQContext.h"

using namespace norq;
using namespace norq::detail;

namespace {
constexpr uint32_t kSmallColumns = 256;
// A page starts small, so that scattered lines cost little, and doubles as it fills.
constexpr uint32_t kInitialCapacity = 32;

/// A (line within its page, column) pair packed into one word; 0 never occurs, since the line
/// offset is stored plus one, so it marks an empty slot.
uint64_t packKey(unsigned lineInPage, unsigned column) {
  return (uint64_t(lineInPage + 1) << 32) | column;
}
} // namespace

struct FileLocationTable::Page {
  struct Slot {
    uint64_t key = 0;
    FileLineColLocStorage *storage = nullptr;
  };
  Slot *slots = nullptr;
  uint32_t capacity = 0; // a power of two
  uint32_t size = 0;

  /// The first slot to probe. Columns of source text are small, and then the slots follow
  /// the lines, spread over the table in proportion: consecutive requests read consecutive
  /// slots, which the cache fetches ahead. Each line's small columns stay within a window of
  /// the table, so they cannot pile up into one long run; larger columns are hashed over the
  /// whole table.
  static uint32_t home(uint64_t key, uint32_t capacity) {
    auto column = uint32_t(key);
    if (column < kSmallColumns)
      return uint32_t((key >> 32) * capacity / (kLinesPerPage + 1)) + column;
    return uint32_t(zeth::hashMix(key));
  }
  FileLineColLocStorage *find(uint64_t key) const {
    uint32_t mask = capacity - 1;
    for (uint32_t i = home(key, capacity) & mask;; i = (i + 1) & mask) {
      if (slots[i].key == key)
        return slots[i].storage;
      if (!slots[i].key)
        return nullptr;
    }
  }
  static void place(Slot *into, uint32_t capacity, uint64_t key, FileLineColLocStorage *storage) {
    uint32_t mask = capacity - 1;
    uint32_t i = home(key, capacity) & mask;
    while (into[i].key)
      i = (i + 1) & mask;
    into[i] = Slot{key, storage};
  }
  /// Adds a key known to be absent. Grown slot arrays come from the shard's arena, like the
  /// storages; the old ones stay there, which at most doubles what the slots take.
  void insert(zeth::BumpPtrAllocator &allocator, uint64_t key, FileLineColLocStorage *storage) {
    if ((size + 1) * 4 > capacity * 3) {
      uint32_t larger = capacity ? capacity * 2 : kInitialCapacity;
      auto *grown = new (allocator.Allocate(sizeof(Slot) * larger, alignof(Slot))) Slot[larger];
      for (uint32_t i = 0; i < capacity; ++i)
        if (slots[i].key)
          place(grown, larger, slots[i].key, slots[i].storage);
      slots = grown;
      capacity = larger;
    }
    place(slots, capacity, key, storage);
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
  zeth::BumpPtrAllocator allocator;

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
  uint64_t key = packKey(line % kLinesPerPage, column);

  std::lock_guard<std::mutex> lock(shard.mutex);
  Page *page = shard.getPage(pageKey);
  if (page->size)
    if (FileLineColLocStorage *existing = page->find(key))
      return existing;
  auto *storage =
      new (shard.allocator.Allocate(sizeof(FileLineColLocStorage), alignof(FileLineColLocStorage)))
          FileLineColLocStorage(file, line, column);
  storage->initialize(lookupAbstractAttribute(context, TypeID::get<FileLineColLoc>()));
  page->insert(shard.allocator, key, storage);
  return storage;
}
