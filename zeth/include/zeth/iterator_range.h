// iterator_range: a pair of iterators usable in a range-based for loop.
//
// The range does not own what its iterators point into; that must outlive it.
#pragma once

#include <iterator>
#include <utility>

namespace zeth {

template <typename It> class iterator_range {
public:
  using iterator = It;

  iterator_range() = default;
  iterator_range(It begin, It end) : first(std::move(begin)), last(std::move(end)) {}

  It begin() const { return first; }
  It end() const { return last; }
  bool empty() const { return first == last; }

private:
  It first{};
  It last{};
};

template <typename It> iterator_range<It> make_range(It begin, It end) {
  return iterator_range<It>(std::move(begin), std::move(end));
}
template <typename It> iterator_range<It> make_range(std::pair<It, It> range) {
  return iterator_range<It>(std::move(range.first), std::move(range.second));
}

} // namespace zeth
