// The context's table of file locations (file:line:column), kept apart from the attribute
// uniquer's hash tables.
//
// A parsed module gives every operation a location of its own, and asks for them in the order
// of their lines. In one hash table as large as the module, each request would be a random
// probe into cold memory. Here the lines of a file are grouped in pages of consecutive lines:
// consecutive requests find their page hot in the cache, probe a small table inside it, and
// read storages that were allocated one after another. A page holds any number of columns of
// its lines (its table grows), so a whole module on one line stays linear too.
//
// Ownership and thread safety: the table owns its pages and storages until the context is
// destroyed. `get` may be called from several threads at once; a request locks one of several
// shards, chosen by the file.
#pragma once

#include "norq/IR/Location.h"
#include "zeth/Allocator.h"
#include "zeth/DenseMap.h"

#include <memory>
#include <mutex>

namespace norq::detail {

class FileLocationTable {
public:
  FileLocationTable();
  ~FileLocationTable();
  FileLocationTable(const FileLocationTable &) = delete;
  FileLocationTable &operator=(const FileLocationTable &) = delete;

  /// The one storage of `file`:`line`:`column`, constructed on first request.
  FileLineColLocStorage *get(NORQContext *context, Attribute file, unsigned line, unsigned column);

private:
  struct Page;
  struct Shard;
  /// Three quarters of a full page's slots: a page of one location per line fills its table
  /// to the load at which it would grow, and no further.
  static constexpr unsigned kLinesPerPage = 192;
  static constexpr unsigned kNumShards = 16;
  std::unique_ptr<Shard[]> shards;
};

FileLocationTable &getFileLocationTable(NORQContext *context);

} // namespace norq::detail
