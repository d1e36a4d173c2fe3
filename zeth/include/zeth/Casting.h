// Casting: isa / cast / dyn_cast without RTTI, driven by each class's static `classof`.
//
// Two kinds of source are supported:
//  * Value handles. When `To` can be constructed from a `const From &` (a Type and its
//    subclasses, an Operation * and an operation class), `isa<To>(x)` is `To::classof(x)`,
//    `cast<To>(x)` is `To(x)`, and `dyn_cast<To>(x)` is `To(x)` or a null `To()`.
//  * Pointers. When `From` is `F *` or `const F *`, `To` names the target class:
//    `isa<To>(p)` is `To::classof(p)`, `cast<To>(p)` is a static_cast keeping const, and
//    `dyn_cast<To>(p)` is that pointer or nullptr.
// A source that is already a `To` (or derives from it) is always one. isa, cast and dyn_cast
// assert that the source is not null; the `_or_null` / `_if_present` forms accept null and
// pass it through. cast asserts that the source really is a `To`.
#pragma once

#include <cassert>
#include <type_traits>

namespace zeth {

namespace detail {
template <typename To, typename From>
constexpr bool isHandleCast = std::is_constructible_v<To, const From &>;

template <typename From> bool isPresent(const From &from) {
  if constexpr (std::is_constructible_v<bool, const From &>)
    return static_cast<bool>(from);
  else
    return true;
}

/// The class a source refers to: the pointee for pointers, the source itself for handles.
template <typename From> using SourceClass = std::remove_cv_t<std::remove_pointer_t<From>>;

template <typename To, typename From> bool isaOne(const From &from) {
  assert(isPresent(from) && "isa<> on a null value");
  if constexpr (isHandleCast<To, From>) {
    if constexpr (std::is_base_of_v<To, From>)
      return true;
    else
      return To::classof(from);
  } else {
    static_assert(std::is_pointer_v<From>,
                  "isa<> needs a handle that To can be built from, or a pointer");
    if constexpr (std::is_base_of_v<To, SourceClass<From>>)
      return true;
    else
      return To::classof(from);
  }
}

/// The result type of cast<To>(From): To for handles, To * (const when From is) for pointers.
template <typename To, typename From> struct CastResult { using type = To; };
template <typename To, typename F>
requires(!isHandleCast<To, F *>) struct CastResult<To, F *> {
  using type = std::conditional_t<std::is_const_v<F>, const To *, To *>;
};
template <typename To, typename From> using CastResultT = typename CastResult<To, From>::type;

template <typename To, typename From> CastResultT<To, From> doCast(const From &from) {
  if constexpr (isHandleCast<To, From>)
    return To(from);
  else
    return static_cast<CastResultT<To, From>>(from);
}
} // namespace detail

/// True when `from` is any of the listed classes. REQUIRES: `from` is not null.
template <typename To, typename... Rest, typename From> bool isa(const From &from) {
  return detail::isaOne<To>(from) || (detail::isaOne<Rest>(from) || ...);
}

/// True when `from` is present and is any of the listed classes.
template <typename To, typename... Rest, typename From> bool isa_and_nonnull(const From &from) {
  return detail::isPresent(from) && isa<To, Rest...>(from);
}
template <typename To, typename... Rest, typename From> bool isa_and_present(const From &from) {
  return isa_and_nonnull<To, Rest...>(from);
}

/// `from` as a To. REQUIRES: isa<To>(from).
template <typename To, typename From> detail::CastResultT<To, From> cast(const From &from) {
  assert(isa<To>(from) && "cast<> to a class the value is not");
  return detail::doCast<To>(from);
}

/// `from` as a To when it is one, else null. REQUIRES: `from` is not null.
template <typename To, typename From> detail::CastResultT<To, From> dyn_cast(const From &from) {
  if (!isa<To>(from))
    return detail::CastResultT<To, From>();
  return detail::doCast<To>(from);
}

/// Like cast<>, but a null `from` gives null.
template <typename To, typename From> detail::CastResultT<To, From> cast_or_null(const From &from) {
  if (!detail::isPresent(from))
    return detail::CastResultT<To, From>();
  return cast<To>(from);
}

/// Like dyn_cast<>, but a null `from` gives null.
template <typename To, typename From>
detail::CastResultT<To, From> dyn_cast_or_null(const From &from) {
  if (!detail::isPresent(from))
    return detail::CastResultT<To, From>();
  return dyn_cast<To>(from);
}
template <typename To, typename From>
detail::CastResultT<To, From> dyn_cast_if_present(const From &from) {
  return dyn_cast_or_null<To>(from);
}
template <typename To, typename From>
detail::CastResultT<To, From> cast_if_present(const From &from) {
  return cast_or_null<To>(from);
}

} // namespace zeth
