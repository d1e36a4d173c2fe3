// STLExtras: small range helpers and a non-owning callable reference.
//
// Range adaptors (enumerate, zip, reverse, drop_begin) keep a reference to an lvalue range and
// a copy of a temporary one, so `for (auto x : enumerate(makeList()))` is safe. None of them
// own the elements of an lvalue range; that range must outlive the loop.
#pragma once

#include "zeth/StringRef.h"
#include "zeth/iterator_range.h"
#include "zeth/raw_ostream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zeth {

//===-- function_ref ----------------------------------------------------------------------===//

template <typename Fn> class function_ref;

/// A reference to a callable, cheap to pass by value. It does not own the callable: use it
/// for parameters that are called before the function returns, never to store a callback.
template <typename Ret, typename... Params> class function_ref<Ret(Params...)> {
public:
  function_ref() = default;
  function_ref(std::nullptr_t) {}

  /// A `void` reference takes only callables that return nothing, so that overloads which
  /// differ in the callback's result type (void vs. a status) resolve unambiguously.
  template <typename Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, function_ref> &&
           std::is_invocable_v<Callable &, Params...> &&
           (std::is_void_v<Ret> ? std::is_void_v<std::invoke_result_t<Callable &, Params...>>
                                : std::is_invocable_r_v<Ret, Callable &, Params...>))
      function_ref(Callable &&callable)
      : callback(&invoke<std::remove_reference_t<Callable>>),
        target(reinterpret_cast<intptr_t>(&callable)) {}

  Ret operator()(Params... params) const {
    return callback(target, std::forward<Params>(params)...);
  }
  explicit operator bool() const { return callback != nullptr; }

private:
  template <typename Callable> static Ret invoke(intptr_t target, Params... params) {
    return (*reinterpret_cast<Callable *>(target))(std::forward<Params>(params)...);
  }

  Ret (*callback)(intptr_t, Params...) = nullptr;
  intptr_t target = 0;
};

//===-- Algorithms over whole ranges ------------------------------------------------------===//

template <typename Range, typename Pred> bool all_of(Range &&range, Pred pred) {
  return std::all_of(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Pred> bool any_of(Range &&range, Pred pred) {
  return std::any_of(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Pred> bool none_of(Range &&range, Pred pred) {
  return std::none_of(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Pred> auto count_if(Range &&range, Pred pred) {
  return std::count_if(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Value> auto find(Range &&range, const Value &value) {
  return std::find(std::begin(range), std::end(range), value);
}
template <typename Range, typename Pred> auto find_if(Range &&range, Pred pred) {
  return std::find_if(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Value> bool is_contained(Range &&range, const Value &value) {
  return std::find(std::begin(range), std::end(range), value) != std::end(range);
}
template <typename T, typename Value>
bool is_contained(std::initializer_list<T> list, const Value &value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
/// Removes the elements satisfying `pred` from a container with erase(first, last).
template <typename Container, typename Pred> void erase_if(Container &container, Pred pred) {
  container.erase(std::remove_if(container.begin(), container.end(), pred), container.end());
}

//===-- interleave ------------------------------------------------------------------------===//

/// Calls `each` on every element and `between` between consecutive ones.
template <typename It, typename EachFn, typename BetweenFn>
void interleave(It first, It last, EachFn each, BetweenFn between) {
  if (first == last)
    return;
  each(*first);
  for (++first; first != last; ++first) {
    between();
    each(*first);
  }
}
template <typename Range, typename EachFn, typename BetweenFn>
requires std::is_invocable_v<BetweenFn &>
void interleave(const Range &range, EachFn each, BetweenFn between) {
  interleave(std::begin(range), std::end(range), each, between);
}
/// Calls `each` on every element, writing `separator` to `os` between them.
template <typename Range, typename EachFn>
void interleave(const Range &range, raw_ostream &os, EachFn each, StringRef separator) {
  interleave(std::begin(range), std::end(range), each, [&] { os << separator; });
}
/// Writes the elements with `<<`, separated by ", ".
template <typename Range> void interleaveComma(const Range &range, raw_ostream &os) {
  interleave(
      std::begin(range), std::end(range), [&](const auto &element) { os << element; },
      [&] { os << ", "; });
}
template <typename Range, typename EachFn>
void interleaveComma(const Range &range, raw_ostream &os, EachFn each) {
  interleave(range, os, each, ", ");
}

//===-- Range adaptors --------------------------------------------------------------------===//

namespace detail {
/// Holds a reference to an lvalue range, or the range itself when it was a temporary.
template <typename Range>
using RangeHolder =
    std::conditional_t<std::is_lvalue_reference_v<Range>, Range, std::remove_cvref_t<Range>>;

template <typename Range>
using IteratorOf = decltype(std::begin(std::declval<std::remove_reference_t<Range> &>()));

/// One element of enumerate(): its position and a reference to it.
template <typename Ref> class EnumeratorResult {
public:
  EnumeratorResult(size_t index, Ref value) : position(index), element(value) {}
  size_t index() const { return position; }
  Ref value() const { return element; }

  template <size_t I> decltype(auto) get() const {
    if constexpr (I == 0)
      return position;
    else
      return element;
  }

private:
  size_t position;
  Ref element;
};

template <typename It> class EnumerateIterator {
public:
  using Ref = decltype(*std::declval<It &>());
  using value_type = EnumeratorResult<Ref>;
  using difference_type = std::ptrdiff_t;

  EnumerateIterator(It it, size_t index) : it(it), index(index) {}
  value_type operator*() const { return value_type(index, *it); }
  EnumerateIterator &operator++() {
    ++it;
    ++index;
    return *this;
  }
  bool operator==(const EnumerateIterator &other) const { return it == other.it; }
  bool operator!=(const EnumerateIterator &other) const { return it != other.it; }

private:
  It it;
  size_t index;
};

template <typename Range> class Enumerate {
public:
  explicit Enumerate(Range &&range) : range(std::forward<Range>(range)) {}
  auto begin() { return EnumerateIterator<IteratorOf<Range>>(std::begin(range), 0); }
  auto end() { return EnumerateIterator<IteratorOf<Range>>(std::end(range), 0); }

private:
  RangeHolder<Range> range;
};

/// Walks two ranges in step; it ends when either does.
template <typename ItA, typename ItB> class ZipIterator {
public:
  using value_type = std::tuple<decltype(*std::declval<ItA &>()), decltype(*std::declval<ItB &>())>;
  using difference_type = std::ptrdiff_t;

  ZipIterator(ItA a, ItB b) : a(a), b(b) {}
  value_type operator*() const { return value_type(*a, *b); }
  ZipIterator &operator++() {
    ++a;
    ++b;
    return *this;
  }
  // Equal as soon as either side reaches the other's position, which stops at the shorter.
  bool operator==(const ZipIterator &other) const { return a == other.a || b == other.b; }
  bool operator!=(const ZipIterator &other) const { return !(*this == other); }

private:
  ItA a;
  ItB b;
};

template <typename RangeA, typename RangeB> class Zip {
  using Iterator = ZipIterator<IteratorOf<RangeA>, IteratorOf<RangeB>>;

public:
  Zip(RangeA &&a, RangeB &&b) : a(std::forward<RangeA>(a)), b(std::forward<RangeB>(b)) {}
  Iterator begin() { return Iterator(std::begin(a), std::begin(b)); }
  Iterator end() { return Iterator(std::end(a), std::end(b)); }

private:
  RangeHolder<RangeA> a;
  RangeHolder<RangeB> b;
};

template <typename Range> class Reversed {
public:
  explicit Reversed(Range &&range) : range(std::forward<Range>(range)) {}
  auto begin() { return std::make_reverse_iterator(std::end(range)); }
  auto end() { return std::make_reverse_iterator(std::begin(range)); }

private:
  RangeHolder<Range> range;
};
} // namespace detail

/// Yields elements with index() and value(); also `auto [index, value]`.
template <typename Range> auto enumerate(Range &&range) {
  return detail::Enumerate<Range>(std::forward<Range>(range));
}

/// Yields std::tuple<RefA, RefB> of the elements in step, stopping at the shorter range.
template <typename RangeA, typename RangeB> auto zip(RangeA &&a, RangeB &&b) {
  return detail::Zip<RangeA, RangeB>(std::forward<RangeA>(a), std::forward<RangeB>(b));
}

/// The range in reverse order.
template <typename Range> auto reverse(Range &&range) {
  return detail::Reversed<Range>(std::forward<Range>(range));
}

/// The range without its first `n` elements (or empty when it has fewer). The range must be
/// an lvalue that outlives the result.
template <typename Range> auto drop_begin(Range &range, size_t n = 1) {
  auto first = std::begin(range);
  auto last = std::end(range);
  for (; n > 0 && first != last; --n)
    ++first;
  return make_range(first, last);
}

} // namespace zeth

// Structured bindings for enumerate(): `for (auto [index, value] : enumerate(range))`.
template <typename Ref>
struct std::tuple_size<zeth::detail::EnumeratorResult<Ref>> : std::integral_constant<size_t, 2> {};
template <typename Ref> struct std::tuple_element<0, zeth::detail::EnumeratorResult<Ref>> {
  using type = size_t;
};
template <typename Ref> struct std::tuple_element<1, zeth::detail::EnumeratorResult<Ref>> {
  using type = Ref;
};
