// The dominator tree of a region's blocks. Every step is a loop over an explicit stack, so a
// long chain of blocks costs no stack; the work is linear in the blocks and edges, times the
// few rounds the iteration needs on the control flow of real programs.
#include "RegionDominance.h"

#include "norq/IR/Operation.h"

using namespace norq;
using namespace norq::detail;

/// Calls `fn` for each successor of `block` that lies in `region`, in order.
template <typename Fn> static void forEachSuccessor(Region &region, Block *block, Fn fn) {
  if (block->empty())
    return;
  Operation &last = block->back();
  for (unsigned i = 0, e = last.getNumSuccessors(); i < e; ++i)
    if (Block *successor = last.getSuccessor(i); successor && successor->getParent() == &region)
      fn(successor);
}

RegionDominance::RegionDominance(Region &region) {
  if (region.empty())
    return;
  // Postorder of the blocks reached from the entry: a block's number is final when all of its
  // successors have been visited.
  std::vector<Block *> postorder;
  struct Visit {
    Block *block;
    unsigned next; // the next successor to visit
  };
  std::vector<Visit> stack;
  order[&region.front()] = kUnreached;
  stack.push_back({&region.front(), 0});
  while (!stack.empty()) {
    Visit &top = stack.back();
    Operation *last = top.block->empty() ? nullptr : &top.block->back();
    unsigned numSuccessors = last ? last->getNumSuccessors() : 0;
    if (top.next == numSuccessors) {
      postorder.push_back(top.block);
      stack.pop_back();
      continue;
    }
    Block *successor = last->getSuccessor(top.next++);
    if (successor && successor->getParent() == &region &&
        order.try_emplace(successor, kUnreached).second)
      stack.push_back({successor, 0});
  }
  unsigned count = unsigned(postorder.size());
  std::vector<Block *> blocks(postorder.rbegin(), postorder.rend());
  for (unsigned i = 0; i < count; ++i)
    order[blocks[i]] = i;

  // Predecessors by reverse postorder position, in one array.
  std::vector<unsigned> predecessorStart(count + 1, 0);
  for (Block *block : blocks)
    forEachSuccessor(region, block,
                     [&](Block *successor) { ++predecessorStart[order[successor] + 1]; });
  for (unsigned i = 0; i < count; ++i)
    predecessorStart[i + 1] += predecessorStart[i];
  std::vector<unsigned> predecessors(predecessorStart[count]);
  {
    std::vector<unsigned> fill(predecessorStart.begin(), predecessorStart.end() - 1);
    for (unsigned i = 0; i < count; ++i)
      forEachSuccessor(region, blocks[i],
                       [&](Block *successor) { predecessors[fill[order[successor]]++] = i; });
  }

  // Immediate dominators: each block's is the nearest common dominator of its predecessors
  // processed so far, until nothing changes. Positions grow along paths from the entry, so
  // walking up the tree moves to smaller positions.
  nodes.resize(count);
  nodes[0].idom = 0;
  auto intersect = [&](unsigned a, unsigned b) {
    while (a != b) {
      while (a > b)
        a = nodes[a].idom;
      while (b > a)
        b = nodes[b].idom;
    }
    return a;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (unsigned i = 1; i < count; ++i) {
      unsigned idom = kUnreached;
      for (unsigned p = predecessorStart[i]; p < predecessorStart[i + 1]; ++p) {
        unsigned predecessor = predecessors[p];
        if (nodes[predecessor].idom == kUnreached)
          continue;
        idom = idom == kUnreached ? predecessor : intersect(predecessor, idom);
      }
      if (idom != nodes[i].idom) {
        nodes[i].idom = idom;
        changed = true;
      }
    }
  }

  // A preorder of the tree: a dominates b when b's interval lies inside a's.
  std::vector<unsigned> childStart(count + 1, 0);
  for (unsigned i = 1; i < count; ++i)
    ++childStart[nodes[i].idom + 1];
  for (unsigned i = 0; i < count; ++i)
    childStart[i + 1] += childStart[i];
  std::vector<unsigned> children(childStart[count]);
  {
    std::vector<unsigned> fill(childStart.begin(), childStart.end() - 1);
    for (unsigned i = 1; i < count; ++i)
      children[fill[nodes[i].idom]++] = i;
  }
  unsigned clock = 0;
  std::vector<std::pair<unsigned, unsigned>> walk{{0, childStart[0]}}; // node, next child
  nodes[0].enter = clock++;
  while (!walk.empty()) {
    auto &[node, next] = walk.back();
    if (next == childStart[node + 1]) {
      nodes[node].leave = clock++;
      walk.pop_back();
      continue;
    }
    unsigned child = children[next++];
    nodes[child].enter = clock++;
    walk.push_back({child, childStart[child]});
  }
}

bool RegionDominance::dominates(Block *dominator, Block *block) const {
  auto blockIt = order.find(block);
  if (blockIt == order.end())
    return true; // unreachable: nothing runs it
  auto dominatorIt = order.find(dominator);
  if (dominatorIt == order.end())
    return false;
  const Node &outer = nodes[dominatorIt->second], &inner = nodes[blockIt->second];
  return outer.enter <= inner.enter && inner.leave <= outer.leave;
}
