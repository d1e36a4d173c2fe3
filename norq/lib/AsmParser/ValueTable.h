// The name tables of the parser's scopes. ValueTable holds the value names of one scope. Most names
// are the printer's: "%" and a decimal number, counted up from where the enclosing scope stopped.
// Those are kept in an array indexed by their number from the first one the scope saw, so that
// defining and finding them hashes and compares no text; any other name goes to a hash table. A
// number has one spelling here ("%01" is not "%1": it goes to the table), so a name always has one
// place.
#pragma once

#include "zeth/DenseMap.h"
#include "zeth/StringRef.h"

#include <optional>
#include <utility>
#include <vector>

namespace norq::detail {

template <typename Definition> class ValueTable {
public:
  Definition *find(zeth::StringRef name) {
    if (std::optional<uint32_t> index = slotOf(name, /*defining=*/false)) {
      if (*index < numbered.size() && numbered[*index].used)
        return &numbered[*index].definition;
      if (!numbersInNamed)
        return nullptr;
    }
    if (named.empty())
      return nullptr;
    auto it = named.find(name);
    return it == named.end() ? nullptr : &it->second;
  }

  /// The definition of `name`, and whether it was added now (else it was there before).
  std::pair<Definition *, bool> tryEmplace(zeth::StringRef name, const Definition &definition) {
    std::optional<uint32_t> index = slotOf(name, /*defining=*/true);
    // The array grows at most to twice what it holds, so that a scope with a few large
    // numbers costs no more than a few entries; other numbers go to the table.
    if (index && *index < 2 * numbered.size() + 16) {
      if (*index < numbered.size() && numbered[*index].used)
        return {&numbered[*index].definition, false};
      if (!numbersInNamed || named.find(name) == named.end()) {
        if (*index >= numbered.size())
          numbered.resize(*index + 1);
        numbered[*index] = Slot{definition, true};
        return {&numbered[*index].definition, true};
      }
    } else if (index) {
      ++numbersInNamed;
    }
    auto [it, inserted] = named.try_emplace(name, definition);
    return {&it->second, inserted};
  }

  void erase(zeth::StringRef name) {
    if (std::optional<uint32_t> index = slotOf(name, /*defining=*/false);
        index && *index < numbered.size() && numbered[*index].used) {
      numbered[*index].used = false;
      return;
    }
    named.erase(name);
  }

  /// Empties the table for the next scope. An array that grew large is given back instead of
  /// cleared, so that reusing a scope never costs much more than what was put into it (the
  /// hash table's `clear` does the same); one of an ordinary function is kept, so that the
  /// next function does not grow it again from nothing.
  void reset() {
    constexpr size_t kKeepLimit = 1024;
    if (numbered.capacity() > kKeepLimit)
      std::vector<Slot>().swap(numbered);
    else
      numbered.clear();
    base.reset();
    numbersInNamed = 0;
    named.clear();
  }

private:
  struct Slot {
    Definition definition{};
    bool used = false;
  };

  /// The array index of a "%N" name; nullopt for other names and for numbers below the first
  /// one the scope defined, which a definition sets.
  std::optional<uint32_t> slotOf(zeth::StringRef name, bool defining) {
    if (name.size() < 2 || name[0] != '%' || name.size() > 11 ||
        (name[1] == '0' && name.size() > 2))
      return std::nullopt;
    uint64_t number = 0;
    for (char c : name.drop_front()) {
      if (c < '0' || c > '9')
        return std::nullopt;
      number = number * 10 + unsigned(c - '0');
    }
    if (number > UINT32_MAX)
      return std::nullopt;
    if (!base) {
      if (!defining)
        return std::nullopt;
      base = uint32_t(number);
    }
    if (number < *base)
      return std::nullopt;
    return uint32_t(number - *base);
  }

  std::vector<Slot> numbered;
  std::optional<uint32_t> base;
  /// How many names that have an index went to `named` (too far from the others); while
  /// there are none, a name with an index is in the array or nowhere.
  unsigned numbersInNamed = 0;
  zeth::DenseMap<zeth::StringRef, Definition> named;
};

} // namespace norq::detail
