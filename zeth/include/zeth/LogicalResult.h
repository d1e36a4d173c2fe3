// LogicalResult, ParseResult and FailureOr: success or failure as a value, without exceptions.
//
// The reason for a failure is reported where it happens (as a diagnostic); these types only
// carry the outcome up to the callers. LogicalResult is [[nodiscard]] so that no failure is
// dropped by accident.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

namespace zeth {

class [[nodiscard]] LogicalResult {
public:
  static LogicalResult success(bool isSuccess = true) { return LogicalResult(isSuccess); }
  static LogicalResult failure(bool isFailure = true) { return LogicalResult(!isFailure); }
  bool succeeded() const { return isSuccess; }
  bool failed() const { return !isSuccess; }

private:
  explicit LogicalResult(bool isSuccess) : isSuccess(isSuccess) {}
  bool isSuccess;
};

inline LogicalResult success(bool isSuccess = true) { return LogicalResult::success(isSuccess); }
inline LogicalResult failure(bool isFailure = true) { return LogicalResult::failure(isFailure); }
inline bool succeeded(LogicalResult result) { return result.succeeded(); }
inline bool failed(LogicalResult result) { return result.failed(); }

/// The result of a parse step. It converts to true on FAILURE, so a parser writes
/// `if (parser.parseComma()) return failure();`.
class [[nodiscard]] ParseResult : public LogicalResult {
public:
  ParseResult(LogicalResult result = zeth::success()) : LogicalResult(result) {}
  explicit operator bool() const { return failed(); }
};

/// A value, or a failure. Converts to LogicalResult, so `failed(result)` works; `*result`
/// and `result->` reach the value. REQUIRES: succeeded before the value is used.
template <typename T> class [[nodiscard]] FailureOr {
public:
  /// A failure. REQUIRES: `result` is a failure.
  FailureOr(LogicalResult result) {
    assert(result.failed() && "a FailureOr made from success() needs a value");
    (void)result;
  }
  FailureOr(const T &value) : storage(value) {}
  FailureOr(T &&value) : storage(std::move(value)) {}
  /// Anything a T can be made from (but not results, which mean failure).
  template <typename U>
  requires(std::is_constructible_v<T, U &&> &&
           !std::is_base_of_v<LogicalResult, std::remove_cvref_t<U>> &&
           !std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, FailureOr>) FailureOr(U &&value)
      : storage(std::in_place, std::forward<U>(value)) {}
  /// Converts the value of another FailureOr, or carries its failure.
  template <typename U>
  requires(!std::is_same_v<U, T> && std::is_constructible_v<T, const U &>)
      FailureOr(const FailureOr<U> &other) {
    if (succeeded(other))
      storage.emplace(*other);
  }

  operator LogicalResult() const { return zeth::success(storage.has_value()); }
  /// True when there is a value.
  explicit operator bool() const { return storage.has_value(); }
  bool has_value() const { return storage.has_value(); }

  T &value() {
    assert(storage && "value() of a failed FailureOr");
    return *storage;
  }
  const T &value() const {
    assert(storage && "value() of a failed FailureOr");
    return *storage;
  }
  T &operator*() { return value(); }
  const T &operator*() const { return value(); }
  T *operator->() { return &value(); }
  const T *operator->() const { return &value(); }

private:
  std::optional<T> storage;
};

} // namespace zeth
