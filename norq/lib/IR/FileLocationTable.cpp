// Pages of consecutive lines, each with a small open-addressing table of (line, column) keys.
#include "IR/FileLocationTable.h"
#include "IR/ShardLock.h"
#include "norq/IR/NORQContext.h"
#include "zeth/ErrorHandling.h"

#include <cstdlib>

using namespace norq;
using namespace norq::detail;

namespace {
constexpr uint32_t kSmallColumns = 256;
// A page's table starts small, so that scattered lines cost little; the table of a full page
// of one location per line holds four slots for three lines.
constexpr uint32_t kInitialCapacity = 32;
constexpr uint32_t kFullPageCapacity = 256;
// A page's storages come in chunks of 8, 8, 16 and 32, then 64 each: 192 for a full page of
// one location per line, and 8 for a page of one.
constexpr uint32_t kLastChunkSize = 64;
} // namespace

struct FileLocationTable::Page {
  static_assert(kFullPageCapacity == kLinesPerPage * 4 / 3);
  // A slot is a position among the page's storages plus one (0 is empty): the storage's line
  // and column are the key, and consecutive requests read storages that lie one after another.
  uint32_t *slots = nullptr;
  uint32_t capacity = 0; // a power of two
  uint32_t size = 0;     // storages, in the order they were made
  FileLineColLocStorage **chunks = nullptr;
  uint32_t numChunks = 0;
  /// The room left in the last chunk.
  FileLineColLocStorage *unused = nullptr, *chunkEnd = nullptr;

  ~Page() {
    std::free(slots);
    std::free(chunks);
  }

  /// Chunk k starts at storage 0, 8, 16, 32, 64, 128, ... (k < 4: the small ones).
  static uint32_t chunkOf(uint32_t position) {
    if (position >= kLastChunkSize)
      return 3 + position / kLastChunkSize;
    return uint32_t(position >= 8) + uint32_t(position >= 16) + uint32_t(position >= 32);
  }
  static uint32_t chunkStart(uint32_t chunk) {
    if (chunk >= 4)
      return (chunk - 3) * kLastChunkSize;
    return chunk ? 4u << chunk : 0;
  }
  FileLineColLocStorage *storage(uint32_t position) const {
    if (position >= kLastChunkSize)
      return chunks[3 + position / kLastChunkSize] + position % kLastChunkSize;
    uint32_t chunk = chunkOf(position);
    return chunks[chunk] + (position - chunkStart(chunk));
  }

  /// The first slot to probe, before masking. Columns of source text are small, and then the
  /// slots follow the lines, four slots for three lines: consecutive requests read consecutive
  /// slots, which the cache fetches ahead, and a full page (256 slots) holds one location per
  /// line without a collision, 5 bytes of slots per line. A page that has not grown to that
  /// size yet wraps around, so that its lines still spread over all its slots. Larger columns
  /// are hashed over the whole table.
  static uint32_t home(unsigned line, unsigned column) {
    if (column < kSmallColumns)
      return line % kLinesPerPage * 4 / 3 + column;
    return uint32_t(zeth::hashMix((uint64_t(line) << 32) | column));
  }
  /// The storage of (`line`, `column`), or null with `*emptySlot` the slot it would take.
  FileLineColLocStorage *find(unsigned line, unsigned column, uint32_t *&emptySlot) const {
    uint32_t mask = capacity - 1;
    for (uint32_t i = home(line, column) & mask;; i = (i + 1) & mask) {
      if (!slots[i]) {
        emptySlot = &slots[i];
        return nullptr;
      }
      FileLineColLocStorage *existing = storage(slots[i] - 1);
      if (existing->line == line && existing->column == column)
        return existing;
    }
  }
  static void place(uint32_t *into, uint32_t intoCapacity, uint32_t position,
                    const FileLineColLocStorage *placed) {
    uint32_t mask = intoCapacity - 1;
    uint32_t i = home(placed->line, placed->column) & mask;
    while (into[i])
      i = (i + 1) & mask;
    into[i] = position + 1;
  }
  /// Room for one more storage, taken from `allocator`; its key must be absent.
  FileLineColLocStorage *allocate(zeth::BumpPtrAllocator &allocator) {
    if (unused == chunkEnd) {
      // The chunk list doubles; the chunks themselves stay where they are.
      if ((numChunks & (numChunks - 1)) == 0) {
        auto **grown = static_cast<FileLineColLocStorage **>(std::realloc(
            chunks, sizeof(FileLineColLocStorage *) * (numChunks ? numChunks * 2 : 1)));
        if (!grown)
          zeth::report_fatal_error("out of memory for file locations");
        chunks = grown;
      }
      uint32_t count = chunkStart(numChunks + 1) - chunkStart(numChunks);
      unused = static_cast<FileLineColLocStorage *>(allocator.Allocate(
          sizeof(FileLineColLocStorage) * count, alignof(FileLineColLocStorage)));
      chunkEnd = unused + count;
      chunks[numChunks++] = unused;
    }
    return unused++;
  }
  /// Enters `placed`, the storage last allocated, now constructed. `emptySlot` is the slot
  /// `find` gave for its key (null when the page was empty).
  void insert(const FileLineColLocStorage *placed, uint32_t *emptySlot) {
    if ((size + 1) * 4 > capacity * 3) {
      // A page that outgrows its first table is most likely one of a location per line:
      // it goes to a full page's table at once, without the steps between.
      uint32_t larger = !capacity                      ? kInitialCapacity
                        : capacity < kFullPageCapacity ? kFullPageCapacity
                                                       : capacity * 2;
      auto *grown = static_cast<uint32_t *>(std::calloc(larger, sizeof(uint32_t)));
      if (!grown)
        zeth::report_fatal_error("out of memory for file locations");
      for (uint32_t position = 0; position < size; ++position)
        place(grown, larger, position, storage(position));
      std::free(slots);
      slots = grown;
      capacity = larger;
      place(slots, capacity, size++, placed);
      return;
    }
    *emptySlot = ++size;
  }
};

struct FileLocationTable::Shard {
  ShardLock mutex;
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

  std::lock_guard<ShardLock> lock(shard.mutex);
  Page *page = shard.getPage(pageKey);
  uint32_t *emptySlot = nullptr;
  if (page->size)
    if (FileLineColLocStorage *existing = page->find(line, column, emptySlot))
      return existing;
  if (!shard.abstractLocation)
    shard.abstractLocation = &lookupAbstractAttribute(context, TypeID::get<FileLineColLoc>());
  auto *storage = new (page->allocate(shard.allocator)) FileLineColLocStorage(file, line, column);
  storage->initialize(*shard.abstractLocation);
  page->insert(storage, emptySlot);
  return storage;
}
