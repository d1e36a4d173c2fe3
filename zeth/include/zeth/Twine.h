// Twine: the text of a message being put together, as a function parameter.
//
// Functions that build a message (diagnostics, fatal errors) take `const Twine &`, so callers
// can pass a literal, a StringRef, a std::string, a number, or a concatenation of these with
// `+`. A Twine holds the concatenated text eagerly in its own std::string, so it owns
// everything it shows and may be kept or copied safely; the eager copy costs a little more
// than a lazy tree of references, which is irrelevant on the paths that build messages.
#pragma once

#include "zeth/StringRef.h"

#include <string>
#include <string_view>

namespace zeth {

class Twine {
public:
  Twine() = default;
  Twine(const char *text) : text(text ? text : "") {}
  Twine(StringRef text) : text(text.str()) {}
  Twine(const std::string &text) : text(text) {}
  Twine(std::string_view text) : text(text) {}
  /// Integers print in decimal.
  Twine(int value) : text(std::to_string(value)) {}
  Twine(unsigned value) : text(std::to_string(value)) {}
  Twine(long value) : text(std::to_string(value)) {}
  Twine(unsigned long value) : text(std::to_string(value)) {}
  Twine(long long value) : text(std::to_string(value)) {}
  Twine(unsigned long long value) : text(std::to_string(value)) {}
  /// The character itself (explicit, so a char is never taken for a number by accident).
  explicit Twine(char c) : text(1, c) {}

  /// The whole text.
  const std::string &str() const { return text; }
  /// True when the text is empty.
  bool isTriviallyEmpty() const { return text.empty(); }

private:
  friend Twine operator+(const Twine &lhs, const Twine &rhs);
  std::string text;
};

/// The concatenation. A free function (not a hidden friend), so `"name '" + ref + "'"` with a
/// StringRef finds it through the StringRef's namespace.
inline Twine operator+(const Twine &lhs, const Twine &rhs) {
  Twine result;
  result.text.reserve(lhs.text.size() + rhs.text.size());
  result.text.append(lhs.text).append(rhs.text);
  return result;
}

} // namespace zeth
