// StringRef: a non-owning view of a byte string (pointer and length).
//
// A StringRef never owns its bytes: whoever made it keeps them alive for as long as the view is
// used. The bytes need not be NUL-terminated. Every operation that takes a position or a count
// clamps it to the view, so no argument can make a StringRef read outside its bytes.
//
// Thread safety: a StringRef is an immutable value; it may be shared between threads freely.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace zeth {

class StringRef {
public:
  static constexpr size_t npos = ~size_t(0);

  using iterator = const char *;
  using const_iterator = const char *;
  using value_type = char;
  using size_type = size_t;

  constexpr StringRef() = default;
  /// A null pointer gives the empty string.
  constexpr StringRef(const char *text)
      : ptr(text), len(text ? std::char_traits<char>::length(text) : 0) {}
  constexpr StringRef(const char *data, size_t length) : ptr(data), len(length) {}
  StringRef(const std::string &text) : ptr(text.data()), len(text.size()) {}
  constexpr StringRef(std::string_view text) : ptr(text.data()), len(text.size()) {}

  constexpr const char *data() const { return ptr; }
  constexpr size_t size() const { return len; }
  constexpr bool empty() const { return len == 0; }
  constexpr const char *begin() const { return ptr; }
  constexpr const char *end() const { return ptr + len; }

  /// REQUIRES: index < size().
  char operator[](size_t index) const { return ptr[index]; }
  /// REQUIRES: !empty().
  char front() const { return ptr[0]; }
  /// REQUIRES: !empty().
  char back() const { return ptr[len - 1]; }

  std::string str() const { return len ? std::string(ptr, len) : std::string(); }
  explicit operator std::string() const { return str(); }
  constexpr operator std::string_view() const { return std::string_view(ptr, len); }

  bool equals(StringRef other) const {
    return len == other.len && (len == 0 || std::memcmp(ptr, other.ptr, len) == 0);
  }
  /// Bytewise (unsigned) comparison: -1, 0 or 1.
  int compare(StringRef other) const {
    size_t common = std::min(len, other.len);
    if (common) {
      int c = std::memcmp(ptr, other.ptr, common);
      if (c != 0)
        return c < 0 ? -1 : 1;
    }
    if (len == other.len)
      return 0;
    return len < other.len ? -1 : 1;
  }

  bool starts_with(StringRef prefix) const {
    return len >= prefix.len && substr(0, prefix.len).equals(prefix);
  }
  bool ends_with(StringRef suffix) const {
    return len >= suffix.len && substr(len - suffix.len).equals(suffix);
  }
  bool startswith(StringRef prefix) const { return starts_with(prefix); }
  bool endswith(StringRef suffix) const { return ends_with(suffix); }

  bool contains(StringRef needle) const { return find(needle) != npos; }
  bool contains(char c) const { return find(c) != npos; }

  /// Position of the first `c` at or after `from`, or npos.
  size_t find(char c, size_t from = 0) const {
    if (from >= len)
      return npos;
    const void *hit = std::memchr(ptr + from, static_cast<unsigned char>(c), len - from);
    return hit ? static_cast<size_t>(static_cast<const char *>(hit) - ptr) : npos;
  }
  /// Position of the first occurrence of `needle` at or after `from`, or npos.
  size_t find(StringRef needle, size_t from = 0) const {
    if (from > len)
      return npos;
    return std::string_view(*this).find(std::string_view(needle), from);
  }
  /// Position of the last `c` at or before `from`, or npos.
  size_t rfind(char c, size_t from = npos) const {
    if (len == 0)
      return npos;
    for (size_t i = std::min(from, len - 1) + 1; i-- > 0;)
      if (ptr[i] == c)
        return i;
    return npos;
  }
  size_t rfind(StringRef needle) const {
    return std::string_view(*this).rfind(std::string_view(needle));
  }
  size_t find_first_of(char c, size_t from = 0) const { return find(c, from); }
  size_t find_first_of(StringRef chars, size_t from = 0) const {
    for (size_t i = from; i < len; ++i)
      if (chars.contains(ptr[i]))
        return i;
    return npos;
  }
  size_t find_first_not_of(StringRef chars, size_t from = 0) const {
    for (size_t i = from; i < len; ++i)
      if (!chars.contains(ptr[i]))
        return i;
    return npos;
  }
  size_t find_last_of(char c) const { return rfind(c); }

  /// The `n` bytes starting at `start`, both clamped to the view.
  StringRef substr(size_t start, size_t n = npos) const {
    start = std::min(start, len);
    return StringRef(ptr + start, std::min(n, len - start));
  }
  /// The bytes in [start, end), both clamped to the view.
  StringRef slice(size_t start, size_t end) const {
    start = std::min(start, len);
    end = std::clamp(end, start, len);
    return StringRef(ptr + start, end - start);
  }
  StringRef drop_front(size_t n = 1) const { return substr(n); }
  StringRef drop_back(size_t n = 1) const { return substr(0, len - std::min(n, len)); }
  StringRef take_front(size_t n = 1) const { return substr(0, n); }
  StringRef take_back(size_t n = 1) const { return substr(len - std::min(n, len)); }

  /// Splits around the first `separator`: (before, after). Without one: (*this, "").
  std::pair<StringRef, StringRef> split(char separator) const {
    size_t at = find(separator);
    if (at == npos)
      return {*this, StringRef()};
    return {slice(0, at), substr(at + 1)};
  }
  std::pair<StringRef, StringRef> split(StringRef separator) const {
    size_t at = find(separator);
    if (at == npos)
      return {*this, StringRef()};
    return {slice(0, at), substr(at + separator.size())};
  }

  /// Removes leading and trailing bytes found in `chars` (ASCII white space by default).
  StringRef ltrim(StringRef chars = " \t\n\v\f\r") const {
    return drop_front(std::min(len, find_first_not_of(chars)));
  }
  StringRef rtrim(StringRef chars = " \t\n\v\f\r") const {
    size_t keep = len;
    while (keep > 0 && chars.contains(ptr[keep - 1]))
      --keep;
    return substr(0, keep);
  }
  StringRef trim(StringRef chars = " \t\n\v\f\r") const { return ltrim(chars).rtrim(chars); }

  /// If the view starts with `prefix`, drops it and returns true; otherwise leaves it unchanged.
  bool consume_front(StringRef prefix) {
    if (!starts_with(prefix))
      return false;
    *this = drop_front(prefix.size());
    return true;
  }
  bool consume_back(StringRef suffix) {
    if (!ends_with(suffix))
      return false;
    *this = drop_back(suffix.size());
    return true;
  }

  size_t count(char c) const { return static_cast<size_t>(std::count(begin(), end(), c)); }

private:
  const char *ptr = nullptr;
  size_t len = 0;
};

inline bool operator==(StringRef lhs, StringRef rhs) { return lhs.equals(rhs); }
inline bool operator!=(StringRef lhs, StringRef rhs) { return !lhs.equals(rhs); }
inline bool operator<(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) < 0; }
inline bool operator<=(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) <= 0; }
inline bool operator>(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) > 0; }
inline bool operator>=(StringRef lhs, StringRef rhs) { return lhs.compare(rhs) >= 0; }

/// The hash of the bytes (see Hashing.h); equal strings hash equally wherever they live.
uint64_t hash_value(StringRef text);

} // namespace zeth
