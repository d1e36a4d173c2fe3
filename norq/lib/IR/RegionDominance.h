// Dominance between the blocks of one region, for the verifier. Control flow enters a region
// at its entry block and moves along the successors of each block's last operation; a block
// dominates another when every path from the entry to the other passes through it. A block
// that no path reaches is dominated by every block, so that code nothing runs places no
// constraint on its uses. Private to the IR library: the verifier builds one of these per
// region with more than one block, on the first question about it, and drops them when it
// returns.
#pragma once

#include "norq/IR/Region.h"
#include "zeth/DenseMap.h"

#include <memory>
#include <vector>

namespace norq::detail {

class RegionDominance {
public:
  /// Computes the dominator tree of `region` (the iterative algorithm of Cooper, Harvey and
  /// Kennedy over a reverse postorder), then numbers the tree so that a question costs O(1).
  explicit RegionDominance(Region &region);

  /// Whether `dominator` dominates `block`; both are blocks of the region.
  bool dominates(Block *dominator, Block *block) const;

private:
  static constexpr unsigned kUnreached = ~0u;
  struct Node {
    unsigned idom = kUnreached;    // position in reverse postorder
    unsigned enter = 0, leave = 0; // preorder interval in the dominator tree
  };
  zeth::DenseMap<Block *, unsigned> order; // reverse postorder position of each reached block
  std::vector<Node> nodes;                 // by reverse postorder position
};

/// The dominance of the regions asked about during one verification.
class DominanceCache {
public:
  bool dominates(Region &region, Block *dominator, Block *block) {
    std::unique_ptr<RegionDominance> &dominance = regions[&region];
    if (!dominance)
      dominance = std::make_unique<RegionDominance>(region);
    return dominance->dominates(dominator, block);
  }

private:
  zeth::DenseMap<Region *, std::unique_ptr<RegionDominance>> regions;
};

} // namespace norq::detail
