// SmallVector: a vector that keeps its first N elements inside the object and moves to the heap
// only when it outgrows them.
//
// Functions that fill a vector take `SmallVectorImpl<T> &`, which hides N, so callers choose
// the inline size. The vector owns its elements. Growing invalidates pointers and iterators
// into it, as for std::vector; an argument that refers to an element of the vector itself
// (`v.push_back(v[0])`, `v.insert(pos, v.back())`, `v.append(3, v[1])`) is still read correctly.
// Ranges passed to `assign` and `insert` must not come from the vector itself.
//
// Thread safety: none of its own; guard a shared vector as you would a std::vector.
#pragma once

#include "zeth/ArrayRef.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace zeth {

/// The size-erased part of SmallVector<T, N>: everything except the inline storage.
template <typename T> class SmallVectorImpl {
protected:
  template <typename It>
  using RequireInputIterator =
      std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                                             std::input_iterator_tag>>;

public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T &;
  using const_reference = const T &;
  using pointer = T *;
  using const_pointer = const T *;
  using iterator = T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<T *>;
  using const_reverse_iterator = std::reverse_iterator<const T *>;

  SmallVectorImpl(const SmallVectorImpl &) = delete;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  size_t capacity() const { return cap; }
  T *data() { return first; }
  const T *data() const { return first; }
  T *begin() { return first; }
  const T *begin() const { return first; }
  T *end() { return first + count; }
  const T *end() const { return first + count; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  T &operator[](size_t index) {
    assert(index < count && "SmallVector index out of range");
    return first[index];
  }
  const T &operator[](size_t index) const {
    assert(index < count && "SmallVector index out of range");
    return first[index];
  }
  T &front() { return (*this)[0]; }
  const T &front() const { return (*this)[0]; }
  T &back() { return (*this)[count - 1]; }
  const T &back() const { return (*this)[count - 1]; }

  void push_back(const T &value) { emplace_back(value); }
  void push_back(T &&value) { emplace_back(std::move(value)); }

  /// Constructs an element at the end; the arguments may refer into the vector itself.
  template <typename... Args> T &emplace_back(Args &&...args) {
    if (count == cap)
      return growAndEmplaceBack(std::forward<Args>(args)...);
    T *slot = ::new (static_cast<void *>(end())) T(std::forward<Args>(args)...);
    ++count;
    return *slot;
  }

  void pop_back() {
    assert(count && "pop_back() on an empty SmallVector");
    --count;
    end()->~T();
  }
  T pop_back_val() {
    T result = std::move(back());
    pop_back();
    return result;
  }

  /// Appends [from, to). A range of this vector's own elements is allowed.
  template <typename It, typename = RequireInputIterator<It>> void append(It from, It to) {
    if constexpr (std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                                        std::forward_iterator_tag>) {
      size_t n = static_cast<size_t>(std::distance(from, to));
      if constexpr (std::is_pointer_v<It> &&
                    std::is_same_v<std::remove_cv_t<std::remove_pointer_t<It>>, T>) {
        if (n && isInside(&*from)) {
          size_t offset = static_cast<size_t>(&*from - first);
          reserve(count + n);
          from = first + offset;
          to = from + n;
        }
      }
      reserve(count + n);
      std::uninitialized_copy(from, to, end());
      count += n;
    } else {
      for (; from != to; ++from)
        emplace_back(*from);
    }
  }
  void append(size_t n, const T &value) {
    const T *source = reserveForParam(value, n);
    std::uninitialized_fill_n(end(), n, *source);
    count += n;
  }
  void append(std::initializer_list<T> list) { append(list.begin(), list.end()); }
  void append(ArrayRef<T> elements) { append(elements.begin(), elements.end()); }
  /// Appends any range with begin() and end().
  template <typename Range, typename = decltype(std::begin(std::declval<const Range &>()))>
  void append(const Range &range) {
    append(std::begin(range), std::end(range));
  }

  void assign(size_t n, const T &value) {
    if (isInside(&value)) {
      T copy(value);
      assign(n, copy);
      return;
    }
    clear();
    append(n, value);
  }
  template <typename It, typename = RequireInputIterator<It>> void assign(It from, It to) {
    clear();
    append(from, to);
  }
  void assign(std::initializer_list<T> list) { assign(list.begin(), list.end()); }
  void assign(ArrayRef<T> elements) { assign(elements.begin(), elements.end()); }

  void clear() {
    std::destroy(begin(), end());
    count = 0;
  }

  /// Shrinks to `n` elements. REQUIRES: n <= size().
  void truncate(size_t n) {
    assert(n <= count && "truncate() cannot grow");
    std::destroy(begin() + n, end());
    count = n;
  }
  /// Grows with value-initialized elements or shrinks.
  void resize(size_t n) {
    if (n <= count) {
      truncate(n);
      return;
    }
    reserve(n);
    std::uninitialized_value_construct(end(), begin() + n);
    count = n;
  }
  void resize(size_t n, const T &value) {
    if (n <= count)
      truncate(n);
    else
      append(n - count, value);
  }
  void reserve(size_t n) {
    if (n > cap)
      grow(n);
  }

  iterator insert(iterator pos, const T &value) { return insertOne(pos, value); }
  iterator insert(iterator pos, T &&value) { return insertOne(pos, std::move(value)); }
  iterator insert(iterator pos, size_t n, const T &value) {
    if (isInside(&value)) {
      T copy(value);
      return insert(pos, n, copy);
    }
    size_t index = static_cast<size_t>(pos - first);
    if (n == 0) // shifting the tail by nothing would move each element onto itself
      return pos;
    reserve(count + n);
    pos = first + index;
    T *oldEnd = end();
    size_t after = static_cast<size_t>(oldEnd - pos);
    if (after >= n) {
      std::uninitialized_move(oldEnd - n, oldEnd, oldEnd);
      count += n;
      std::move_backward(pos, oldEnd - n, oldEnd);
      std::fill_n(pos, n, value);
    } else {
      std::uninitialized_move(pos, oldEnd, pos + n);
      count += n;
      std::fill(pos, oldEnd, value);
      std::uninitialized_fill(oldEnd, pos + n, value);
    }
    return pos;
  }
  /// Inserts [from, to) before `pos`. REQUIRES: the range does not come from this vector.
  template <typename It, typename = RequireInputIterator<It>>
  iterator insert(iterator pos, It from, It to) {
    size_t index = static_cast<size_t>(pos - first);
    if (index == count) {
      append(from, to);
      return first + index;
    }
    size_t n = static_cast<size_t>(std::distance(from, to));
    if (n == 0)
      return pos;
    reserve(count + n);
    pos = first + index;
    T *oldEnd = end();
    size_t after = static_cast<size_t>(oldEnd - pos);
    if (after >= n) {
      std::uninitialized_move(oldEnd - n, oldEnd, oldEnd);
      count += n;
      std::move_backward(pos, oldEnd - n, oldEnd);
      std::copy(from, to, pos);
    } else {
      std::uninitialized_move(pos, oldEnd, pos + n);
      count += n;
      for (T *slot = pos; slot != oldEnd; ++slot, ++from)
        *slot = *from;
      std::uninitialized_copy(from, to, oldEnd);
    }
    return pos;
  }
  iterator insert(iterator pos, std::initializer_list<T> list) {
    return insert(pos, list.begin(), list.end());
  }

  /// Removes the element at `pos`; returns the position after it.
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator from, const_iterator to) {
    T *start = first + (from - first);
    T *stop = first + (to - first);
    assert(start >= begin() && start <= stop && stop <= end() && "erase() range out of bounds");
    if (start == stop) // moving the tail onto itself would empty strings and the like
      return start;
    T *newEnd = std::move(stop, end(), start);
    std::destroy(newEnd, end());
    count = static_cast<size_t>(newEnd - first);
    return start;
  }

  void swap(SmallVectorImpl &other) {
    if (this == &other)
      return;
    if (!isSmall() && !other.isSmall()) {
      std::swap(first, other.first);
      std::swap(count, other.count);
      std::swap(cap, other.cap);
      return;
    }
    reserve(other.count);
    other.reserve(count);
    size_t common = std::min(count, other.count);
    for (size_t i = 0; i < common; ++i)
      std::swap(first[i], other.first[i]);
    SmallVectorImpl &longer = count > other.count ? *this : other;
    SmallVectorImpl &shorter = count > other.count ? other : *this;
    std::uninitialized_move(longer.begin() + common, longer.end(), shorter.end());
    shorter.count = longer.count;
    longer.truncate(common);
  }

  SmallVectorImpl &operator=(const SmallVectorImpl &other) {
    if (this != &other)
      assign(other.begin(), other.end());
    return *this;
  }
  /// Takes over a heap buffer when `other` has one; moves the elements one by one otherwise.
  SmallVectorImpl &operator=(SmallVectorImpl &&other) {
    if (this == &other)
      return *this;
    if (!other.isSmall()) {
      clear();
      releaseHeap();
      first = other.first;
      count = other.count;
      cap = other.cap;
      other.resetToInline();
      return *this;
    }
    clear();
    reserve(other.count);
    std::uninitialized_move(other.begin(), other.end(), first);
    count = other.count;
    other.clear();
    return *this;
  }

  friend bool operator==(const SmallVectorImpl &lhs, const SmallVectorImpl &rhs) {
    return lhs.count == rhs.count && std::equal(lhs.begin(), lhs.end(), rhs.begin());
  }
  friend bool operator!=(const SmallVectorImpl &lhs, const SmallVectorImpl &rhs) {
    return !(lhs == rhs);
  }
  friend bool operator<(const SmallVectorImpl &lhs, const SmallVectorImpl &rhs) {
    return std::lexicographical_compare(lhs.begin(), lhs.end(), rhs.begin(), rhs.end());
  }

protected:
  SmallVectorImpl(T *inlineStorage, size_t inlineCapacity)
      : first(inlineStorage), cap(inlineCapacity), inlineBuffer(inlineStorage),
        inlineCap(inlineCapacity) {}
  ~SmallVectorImpl() {
    clear();
    releaseHeap();
  }

  bool isSmall() const { return first == inlineBuffer; }

private:
  bool isInside(const T *element) const { return element >= first && element < first + count; }

  static T *allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void releaseHeap() {
    if (!isSmall())
      std::allocator<T>().deallocate(first, cap);
  }
  void resetToInline() {
    first = inlineBuffer;
    count = 0;
    cap = inlineCap;
  }

  size_t grownCapacity(size_t minimum) const { return std::max(minimum, 2 * cap + 1); }

  /// Moves the elements into a new buffer holding at least `minimum`.
  void grow(size_t minimum) {
    size_t newCap = grownCapacity(minimum);
    T *fresh = allocate(newCap);
    adopt(fresh, newCap);
  }
  void adopt(T *fresh, size_t newCap) {
    std::uninitialized_move(begin(), end(), fresh);
    std::destroy(begin(), end());
    releaseHeap();
    first = fresh;
    cap = newCap;
  }

  /// Makes room for `n` more elements and returns where `element` is now (it may have moved
  /// if it was one of ours).
  const T *reserveForParam(const T &element, size_t n) {
    if (count + n <= cap)
      return &element;
    bool inside = isInside(&element);
    size_t index = inside ? static_cast<size_t>(&element - first) : 0;
    grow(count + n);
    return inside ? first + index : &element;
  }

  /// Builds the new element in the new buffer before moving the old ones, so arguments that
  /// refer to old elements are still alive when they are read.
  template <typename... Args> T &growAndEmplaceBack(Args &&...args) {
    size_t newCap = grownCapacity(count + 1);
    T *fresh = allocate(newCap);
    ::new (static_cast<void *>(fresh + count)) T(std::forward<Args>(args)...);
    adopt(fresh, newCap);
    ++count;
    return first[count - 1];
  }

  template <typename U> iterator insertOne(iterator pos, U &&value) {
    size_t index = static_cast<size_t>(pos - first);
    if (index == count) {
      emplace_back(std::forward<U>(value));
      return first + index;
    }
    const T *source = reserveForParam(value, 1);
    pos = first + index;
    ::new (static_cast<void *>(end())) T(std::move(back()));
    std::move_backward(pos, end() - 1, end());
    ++count;
    // An argument that lived at or after `pos` has shifted one slot to the right.
    if (isInside(source) && source >= pos)
      ++source;
    *pos = std::forward<U>(*const_cast<std::remove_reference_t<U> *>(source));
    return pos;
  }

  T *first;
  size_t count = 0;
  size_t cap;
  T *const inlineBuffer;
  const size_t inlineCap;
};

namespace detail {
/// Raw, suitably aligned room for N elements; a base class so it outlives the elements.
template <typename T, unsigned N> struct SmallVectorStorage {
  T *inlineElements() { return reinterpret_cast<T *>(bytes); }
  alignas(T) unsigned char bytes[sizeof(T) * N];
};
template <typename T> struct SmallVectorStorage<T, 0> {
  T *inlineElements() { return nullptr; }
};

/// The inline count that keeps a SmallVector<T> about 64 bytes, and at least one element.
template <typename T> constexpr unsigned defaultInlineCount() {
  constexpr size_t header = sizeof(T *) * 3 + sizeof(size_t) * 2;
  constexpr size_t room = 64 > header ? 64 - header : 0;
  return room / sizeof(T) > 0 ? unsigned(room / sizeof(T)) : 1u;
}

template <typename Range>
using RangeElement =
    std::remove_cv_t<std::remove_reference_t<decltype(*std::begin(std::declval<Range &>()))>>;
} // namespace detail

template <typename T, unsigned N = detail::defaultInlineCount<T>()>
class SmallVector : private detail::SmallVectorStorage<T, N>, public SmallVectorImpl<T> {
  using Storage = detail::SmallVectorStorage<T, N>;
  using Impl = SmallVectorImpl<T>;

public:
  SmallVector() : Impl(Storage::inlineElements(), N) {}
  explicit SmallVector(size_t n) : SmallVector() { this->resize(n); }
  SmallVector(size_t n, const T &value) : SmallVector() { this->append(n, value); }
  template <typename It, typename = typename Impl::template RequireInputIterator<It>>
  SmallVector(It from, It to) : SmallVector() {
    this->append(from, to);
  }
  SmallVector(std::initializer_list<T> list) : SmallVector() { this->append(list); }
  explicit SmallVector(ArrayRef<T> elements) : SmallVector() { this->append(elements); }
  /// Copies any range with begin() and end() (not an integer, not another SmallVector).
  template <typename Range>
  requires(!std::is_integral_v<std::remove_cvref_t<Range>> &&
           !std::is_base_of_v<Impl, std::remove_cvref_t<Range>> &&
           !std::is_same_v<std::remove_cvref_t<Range>, ArrayRef<T>> &&
           requires(const Range &r) {
             std::begin(r), std::end(r);
           }) explicit SmallVector(const Range &range)
      : SmallVector() {
    this->append(std::begin(range), std::end(range));
  }

  SmallVector(const SmallVector &other) : SmallVector() {
    this->append(other.begin(), other.end());
  }
  SmallVector(const Impl &other) : SmallVector() { this->append(other.begin(), other.end()); }
  SmallVector(SmallVector &&other) : SmallVector() { Impl::operator=(std::move(other)); }
  SmallVector(Impl &&other) : SmallVector() { Impl::operator=(std::move(other)); }

  SmallVector &operator=(const SmallVector &other) {
    Impl::operator=(other);
    return *this;
  }
  SmallVector &operator=(const Impl &other) {
    Impl::operator=(other);
    return *this;
  }
  SmallVector &operator=(SmallVector &&other) {
    Impl::operator=(std::move(other));
    return *this;
  }
  SmallVector &operator=(Impl &&other) {
    Impl::operator=(std::move(other));
    return *this;
  }
  SmallVector &operator=(std::initializer_list<T> list) {
    this->assign(list);
    return *this;
  }

  ~SmallVector() = default;
};

/// Copies a range into a SmallVector of its element type.
template <unsigned N, typename Range>
SmallVector<detail::RangeElement<Range>, N> to_vector(Range &&range) {
  return SmallVector<detail::RangeElement<Range>, N>(std::begin(range), std::end(range));
}
template <typename Range> SmallVector<detail::RangeElement<Range>> to_vector(Range &&range) {
  return SmallVector<detail::RangeElement<Range>>(std::begin(range), std::end(range));
}

} // namespace zeth
