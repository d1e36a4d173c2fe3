// IndexIterator: a random-access iterator over any small range object that has an
// `operator[]`. It keeps a copy of the range and a position, so that ranges of every kind
// (views over values, types, elements of a constant) share one iterator.
#pragma once

#include <cstddef>
#include <iterator>

namespace zeth {

template <typename RangeT, typename T> class IndexIterator {
public:
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using reference = T;
  using pointer = void;
  using iterator_category = std::random_access_iterator_tag;
  IndexIterator() = default;
  IndexIterator(const RangeT &range, std::ptrdiff_t index) : range(range), index(index) {}
  T operator*() const { return range[std::size_t(index)]; }
  T operator[](std::ptrdiff_t n) const { return range[std::size_t(index + n)]; }
  IndexIterator &operator++() {
    ++index;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator old = *this;
    ++index;
    return old;
  }
  IndexIterator &operator--() {
    --index;
    return *this;
  }
  IndexIterator &operator+=(std::ptrdiff_t n) {
    index += n;
    return *this;
  }
  IndexIterator operator+(std::ptrdiff_t n) const { return IndexIterator(range, index + n); }
  IndexIterator operator-(std::ptrdiff_t n) const { return IndexIterator(range, index - n); }
  std::ptrdiff_t operator-(const IndexIterator &o) const { return index - o.index; }
  bool operator==(const IndexIterator &o) const { return index == o.index; }
  bool operator!=(const IndexIterator &o) const { return index != o.index; }
  bool operator<(const IndexIterator &o) const { return index < o.index; }

private:
  RangeT range{};
  std::ptrdiff_t index = 0;
};

} // namespace zeth
