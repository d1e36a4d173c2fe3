// ArrayRef and MutableArrayRef: non-owning views of contiguous elements.
//
// A view never owns its elements: the container it was made from must outlive it. A view made
// from a braced list (`f({1, 2, 3})`) lives only until the end of the full expression, which is
// enough for a function argument but not for a variable. Slicing clamps every count, so no
// argument can make a view reach outside its elements.
//
// Thread safety: a view is a value; sharing it is as safe as sharing the elements it shows.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

namespace zeth {

template <typename T> class SmallVectorImpl;

template <typename T> class ArrayRef {
public:
  using value_type = T;
  using iterator = const T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<const T *>;
  using size_type = size_t;

  constexpr ArrayRef() = default;
  constexpr ArrayRef(std::nullopt_t) {}
  constexpr ArrayRef(const T *data, size_t length) : ptr(data), len(length) {}
  constexpr ArrayRef(const T *begin, const T *end) : ptr(begin), len(size_t(end - begin)) {}
  /// A view of exactly one element.
  constexpr ArrayRef(const T &one) : ptr(&one), len(1) {}
  ArrayRef(const std::vector<T> &vec) : ptr(vec.data()), len(vec.size()) {}
  // SmallVectorImpl is only declared here; the body is instantiated where it is complete.
  ArrayRef(const SmallVectorImpl<T> &vec) : ptr(vec.data()), len(vec.size()) {}
  /// The list's elements live until the end of the full expression that holds the braces.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  constexpr ArrayRef(const std::initializer_list<T> &list)
      : ptr(list.begin() == list.end() ? nullptr : list.begin()), len(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  template <size_t N>
  constexpr ArrayRef(const std::array<T, N> &array) : ptr(array.data()), len(N) {}
  template <size_t N> constexpr ArrayRef(const T (&array)[N]) : ptr(array), len(N) {}

  /// Views of `U *` convert to views of `const U *`.
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U *const *, T const *>>>
  ArrayRef(const ArrayRef<U *> &other) : ptr(other.data()), len(other.size()) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U *const *, T const *>>>
  ArrayRef(const std::vector<U *> &vec) : ptr(vec.data()), len(vec.size()) {}

  constexpr const T *data() const { return ptr; }
  constexpr size_t size() const { return len; }
  constexpr bool empty() const { return len == 0; }
  constexpr const T *begin() const { return ptr; }
  constexpr const T *end() const { return ptr + len; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  /// REQUIRES: !empty().
  const T &front() const {
    assert(len && "front() of an empty ArrayRef");
    return ptr[0];
  }
  /// REQUIRES: !empty().
  const T &back() const {
    assert(len && "back() of an empty ArrayRef");
    return ptr[len - 1];
  }
  /// REQUIRES: index < size().
  const T &operator[](size_t index) const {
    assert(index < len && "ArrayRef index out of range");
    return ptr[index];
  }

  /// The `m` elements starting at `n`, both clamped.
  ArrayRef slice(size_t n, size_t m) const {
    n = std::min(n, len);
    return ArrayRef(ptr + n, std::min(m, len - n));
  }
  ArrayRef slice(size_t n) const { return slice(n, len); }
  ArrayRef drop_front(size_t n = 1) const { return slice(n); }
  ArrayRef drop_back(size_t n = 1) const { return slice(0, len - std::min(n, len)); }
  ArrayRef take_front(size_t n = 1) const { return slice(0, n); }
  ArrayRef take_back(size_t n = 1) const { return slice(len - std::min(n, len)); }

  bool equals(ArrayRef other) const {
    return len == other.len && std::equal(begin(), end(), other.begin());
  }

  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }
  operator std::vector<T>() const { return vec(); }

private:
  const T *ptr = nullptr;
  size_t len = 0;
};

template <typename T> bool operator==(ArrayRef<T> lhs, ArrayRef<T> rhs) { return lhs.equals(rhs); }
template <typename T> bool operator!=(ArrayRef<T> lhs, ArrayRef<T> rhs) { return !lhs.equals(rhs); }
// Comparisons against containers, which template deduction would not convert on its own.
template <typename T> bool operator==(ArrayRef<T> lhs, const std::vector<T> &rhs) {
  return lhs.equals(rhs);
}
template <typename T> bool operator==(ArrayRef<T> lhs, const SmallVectorImpl<T> &rhs) {
  return lhs.equals(rhs);
}

/// A view whose elements may be changed (but not added or removed).
template <typename T> class MutableArrayRef : public ArrayRef<T> {
public:
  using iterator = T *;
  using reverse_iterator = std::reverse_iterator<T *>;

  constexpr MutableArrayRef() = default;
  constexpr MutableArrayRef(std::nullopt_t) {}
  constexpr MutableArrayRef(T *data, size_t length) : ArrayRef<T>(data, length) {}
  constexpr MutableArrayRef(T *begin, T *end) : ArrayRef<T>(begin, end) {}
  constexpr MutableArrayRef(T &one) : ArrayRef<T>(one) {}
  MutableArrayRef(std::vector<T> &vec) : ArrayRef<T>(vec) {}
  MutableArrayRef(SmallVectorImpl<T> &vec) : ArrayRef<T>(vec) {}
  template <size_t N> constexpr MutableArrayRef(std::array<T, N> &array) : ArrayRef<T>(array) {}
  template <size_t N> constexpr MutableArrayRef(T (&array)[N]) : ArrayRef<T>(array) {}

  T *data() const { return const_cast<T *>(ArrayRef<T>::data()); }
  T *begin() const { return data(); }
  T *end() const { return data() + this->size(); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  T &front() const {
    assert(!this->empty() && "front() of an empty MutableArrayRef");
    return data()[0];
  }
  T &back() const {
    assert(!this->empty() && "back() of an empty MutableArrayRef");
    return data()[this->size() - 1];
  }
  T &operator[](size_t index) const {
    assert(index < this->size() && "MutableArrayRef index out of range");
    return data()[index];
  }

  MutableArrayRef slice(size_t n, size_t m) const {
    n = std::min(n, this->size());
    return MutableArrayRef(data() + n, std::min(m, this->size() - n));
  }
  MutableArrayRef slice(size_t n) const { return slice(n, this->size()); }
  MutableArrayRef drop_front(size_t n = 1) const { return slice(n); }
  MutableArrayRef drop_back(size_t n = 1) const {
    return slice(0, this->size() - std::min(n, this->size()));
  }
  MutableArrayRef take_front(size_t n = 1) const { return slice(0, n); }
  MutableArrayRef take_back(size_t n = 1) const {
    return slice(this->size() - std::min(n, this->size()));
  }
};

} // namespace zeth
