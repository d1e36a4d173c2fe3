// Containers and views: SmallVector, DenseMap, DenseSet, StringMap, StringRef, ArrayRef and the
// range helpers. The hash tables and SmallVector are driven by long random operation sequences
// and checked against a standard container after every step.
#include "zeth/ArrayRef.h"
#include "zeth/DenseMap.h"
#include "zeth/DenseSet.h"
#include "zeth/STLExtras.h"
#include "zeth/SmallVector.h"
#include "zeth/StringMap.h"
#include "zeth/StringRef.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace zeth;

namespace zeth {
// Readable failure messages for views.
void PrintTo(StringRef text, std::ostream *os) { *os << '"' << std::string_view(text) << '"'; }
} // namespace zeth

namespace {

/// A value that counts its live instances, so leaks and double destruction show up.
struct Tracked {
  // The count is shared by all tests in the process, and they compare it with absolute numbers. An
  // instance left over from one test would therefore upset the next.
  static int live;
  int value;
  // The default argument makes the type default constructible, which operator[] of the maps needs
  // for a new key.
  explicit Tracked(int value = 0) : value(value) { ++live; }
  Tracked(const Tracked &other) : value(other.value) { ++live; }
  // A move also counts up, because the source remains an object whose destructor will count down
  // later.
  Tracked(Tracked &&other) : value(other.value) { ++live; }
  // Assignment neither starts nor ends an object, so the defaulted forms rightly leave the count
  // alone.
  Tracked &operator=(const Tracked &) = default;
  Tracked &operator=(Tracked &&) = default;
  ~Tracked() { --live; }
  bool operator==(const Tracked &other) const { return value == other.value; }
};
int Tracked::live = 0;

/// Long enough to live on the heap, so a bad move or copy shows up under the sanitizers.
std::string longString(int i) { return "element number " + std::to_string(i) + " of the test"; }

//===-- SmallVector ---------------------------------------------------------------------===//

TEST(SmallVectorTest, GrowsFromInlineToHeapKeepingElements) {
  SmallVector<std::string, 2> strings;
  // The second vector holds a move-only type, so growth has to move its elements; copying them
  // would not compile.
  SmallVector<std::unique_ptr<int>, 2> owners;
  EXPECT_EQ(strings.capacity(), 2u);
  for (int i = 0; i < 100; ++i) {
    strings.push_back(longString(i));
    owners.emplace_back(std::make_unique<int>(i));
  }
  // The size is asserted before the loop indexes, so a wrong size ends the test instead of reading
  // out of range.
  ASSERT_EQ(strings.size(), 100u);
  ASSERT_EQ(owners.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(strings[i], longString(i));
    EXPECT_EQ(*owners[i], i);
  }
  // The value is moved out before the slot is removed, which is the way to take ownership from a
  // vector of move-only elements. 99 elements remain.
  std::unique_ptr<int> last = owners.pop_back_val();
  EXPECT_EQ(*last, 99);
  // This removes indexes 10 to 89, which is 80 of the 99 elements and leaves 19. The tail moves
  // down, so the owner of 90 lands at index 10.
  owners.erase(owners.begin() + 10, owners.begin() + 90);
  ASSERT_EQ(owners.size(), 19u);
  EXPECT_EQ(*owners[10], 90);
}

TEST(SmallVectorTest, RandomOperationsMatchStdVector) {
  // The fixed seed repeats the same sequence on every run, so the step number in a failure message
  // can be reached again.
  std::mt19937 random(1234);
  SmallVector<std::string, 4> vec;
  // The second vector has another inline size, so the swaps below cross between different
  // capacities and between inline and heap storage.
  SmallVector<std::string, 1> other;
  std::vector<std::string> model, otherModel;
  for (int step = 0; step < 4000; ++step) {
    // The size is taken from the model, before the step changes it, and bounds the positions used
    // by the cases below.
    size_t size = model.size();
    // The position runs from 0 to size inclusive, so inserting at the end is covered. An empty
    // vector always gets 0.
    size_t pos = size ? random() % (size + 1) : 0;
    std::string value = longString(int(random() % 1000));
    switch (random() % 10) {
    case 0:
    case 1:
      vec.push_back(value);
      model.push_back(value);
      break;
    case 2:
      vec.insert(vec.begin() + pos, value);
      model.insert(model.begin() + pos, value);
      break;
    case 3: {
      // The count runs from 0 to 4, which includes inserting nothing.
      size_t n = random() % 5;
      vec.insert(vec.begin() + pos, n, value);
      model.insert(model.begin() + pos, n, value);
      break;
    }
    case 4: {
      // The source range of 0 to 5 copies lives in its own vector. Ranges that point into the
      // vector itself have their own test below.
      std::vector<std::string> range(random() % 6, value);
      vec.insert(vec.begin() + pos, range.begin(), range.end());
      model.insert(model.begin() + pos, range.begin(), range.end());
      break;
    }
    case 5:
      // A position equal to size is the end iterator, which must not be erased.
      if (pos < size) {
        vec.erase(vec.begin() + pos);
        model.erase(model.begin() + pos);
      }
      break;
    case 6: {
      // The end lies between pos and size. With size 5 and pos 3 the remainder is taken by 3,
      // giving an end of 3, 4 or 5; equal ends erase nothing.
      size_t end = pos + random() % (size - pos + 1);
      vec.erase(vec.begin() + pos, vec.begin() + end);
      model.erase(model.begin() + pos, model.begin() + end);
      break;
    }
    case 7: {
      // Sizes from 0 to 39 both shrink the vector and push it well past its four inline elements.
      // The value is used only for slots that are added.
      size_t n = random() % 40;
      vec.resize(n, value);
      model.resize(n, value);
      break;
    }
    case 8:
      vec.swap(other);
      // The models are exchanged together with the vectors, so each vector keeps its own partner.
      model.swap(otherModel);
      break;
    case 9:
      // pop_back requires an element, so an empty vector skips the step.
      if (size) {
        vec.pop_back();
        model.pop_back();
      }
      break;
    }
    // The sizes must be compared first: the next check passes no end for the model and would
    // otherwise read past it.
    ASSERT_EQ(vec.size(), model.size()) << "step " << step;
    ASSERT_TRUE(std::equal(vec.begin(), vec.end(), model.begin())) << "step " << step;
    // The second vector is compared on each step as well, although only a swap changes it. This
    // form of std::equal takes both ends and so checks the lengths itself.
    ASSERT_TRUE(std::equal(other.begin(), other.end(), otherModel.begin(), otherModel.end()));
  }
}

TEST(SmallVectorTest, ArgumentsReferringIntoTheVectorSurviveGrowth) {
  SmallVector<std::string, 2> vec = {longString(0), longString(1)};
  // The vector must be full here, or the next push_back would not grow and the case would go
  // untested.
  ASSERT_EQ(vec.size(), vec.capacity());
  vec.push_back(vec[0]); // grows while reading vec[0]
  EXPECT_EQ(vec[2], longString(0));

  // The vector has three elements at this point and its source range points into its own buffer.
  // The copy of index 2 ends up at index 5.
  vec.append(vec.begin(), vec.end()); // appends a copy of itself
  ASSERT_EQ(vec.size(), 6u);
  EXPECT_EQ(vec[5], longString(0));

  // Filling the spare capacity forces the insert below to grow. At least one element has to be
  // added here, since the last one is expected to be the string for 7.
  while (vec.size() < vec.capacity())
    vec.push_back(longString(7));
  vec.insert(vec.begin(), vec.back()); // grows, then shifts the argument itself
  EXPECT_EQ(vec.front(), longString(7));

  // The front insertion moved the original elements up by one, so the string for 1 is now at index
  // 2. The two assertions secure the setting for the next insert: a known argument and room to
  // spare.
  ASSERT_EQ(vec[2], longString(1));
  ASSERT_LT(vec.size(), vec.capacity());
  vec.insert(vec.begin() + 1, vec[2]); // no growth, but the argument moves one slot right
  EXPECT_EQ(vec[1], longString(1));

  size_t before = vec.size();
  // Appending as many elements as the whole capacity must grow the vector, because it already
  // holds some.
  size_t n = vec.capacity();
  vec.append(n, vec[1]); // grows while reading vec[1]
  EXPECT_EQ(vec.back(), longString(1));
  EXPECT_EQ(vec.size(), before + n);

  // The argument again refers into the vector, this time through emplace_back, and the front is
  // still the string for 7.
  vec.emplace_back(vec.front());
  EXPECT_EQ(vec.back(), longString(7));
}

TEST(SmallVectorTest, AssignmentBetweenInlineSizes) {
  SmallVector<std::unique_ptr<int>, 2> onHeap;
  // Five elements exceed the inline size of 2, so the source owns a heap buffer before the move.
  for (int i = 0; i < 5; ++i)
    onHeap.push_back(std::make_unique<int>(i));
  // This is the address of the owned int, not of its slot. It stays the same while ownership
  // moves, so it shows that the same object arrived in the target.
  const int *firstElement = onHeap[0].get();

  SmallVector<std::unique_ptr<int>, 8> target;
  // Assigning through the base reference lets vectors with different inline sizes, here 2 and 8,
  // be moved into each other.
  SmallVectorImpl<std::unique_ptr<int>> &asImpl = target;
  asImpl = std::move(onHeap); // takes the heap buffer
  EXPECT_TRUE(onHeap.empty());
  ASSERT_EQ(target.size(), 5u);
  EXPECT_EQ(target[0].get(), firstElement);
  onHeap.push_back(std::make_unique<int>(42)); // the source is usable again
  EXPECT_EQ(*onHeap[0], 42);

  SmallVector<std::string, 1> small = {longString(1)};
  // The copy is made before the source is given up by the move on the next line, so the two
  // results can be compared.
  SmallVector<std::string, 4> copy(small);
  SmallVector<std::string, 4> moved(std::move(small));
  EXPECT_EQ(copy, moved);
  SmallVector<std::string, 1> back;
  back = copy; // copy-assign from another N
  EXPECT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], longString(1));
  // The order is lexicographic, decided by the digit 1 against 2 inside the strings. The extra
  // parentheses keep the comma of the template arguments from splitting the macro argument.
  EXPECT_TRUE((back < SmallVector<std::string, 1>({longString(2)})));
}

TEST(SmallVectorTest, DefaultInlineSizeAndConversions) {
  // With no inline size given, the vector picks one that keeps the whole object small for pointers
  // but still leaves room for at least one.
  EXPECT_LE(sizeof(SmallVector<void *>), 64u);
  EXPECT_GE(SmallVector<void *>().capacity(), 1u);
  // An element larger than the 64 bytes checked above still gets one inline slot, so the default
  // never drops to zero.
  struct Big {
    char bytes[200];
  };
  EXPECT_EQ(SmallVector<Big>().capacity(), 1u);

  std::map<int, int> ordered = {{3, 30}, {1, 10}};
  // The map iterates in key order, so key 1 comes first although 3 was listed first. The element
  // type has a const key, which can be constructed but not assigned.
  SmallVector<std::pair<const int, int>> fromRange(ordered);
  EXPECT_EQ(fromRange[0].first, 1);
  auto copied = to_vector(ArrayRef<int>({4, 5, 6}));
  // The view hands out const elements, but the vector made from it must hold plain, modifiable
  // ones.
  static_assert(std::is_same_v<decltype(copied)::value_type, int>);
  EXPECT_EQ(copied.size(), 3u);
  auto withN = to_vector<2>(std::vector<int>{1, 2, 3});
  EXPECT_EQ(withN.back(), 3);

  ArrayRef<int> view = copied; // ArrayRef.h alone is enough to take a view
  EXPECT_EQ(view[2], 6);
  MutableArrayRef<int> mutableView = copied;
  // The write goes through the view into the vector's own storage, which the next check reads
  // back.
  mutableView[0] = 9;
  EXPECT_EQ(copied[0], 9);
}

//===-- DenseMap and DenseSet -------------------------------------------------------------===//

TEST(DenseMapTest, RandomInsertsAndErasesMatchStdMap) {
  std::mt19937 random(99);
  DenseMap<int, Tracked> map;
  std::unordered_map<int, int> model;
  for (int step = 0; step < 20000; ++step) {
    // A small key space makes erased buckets get reused and the table rebuilt in place.
    int key = int(random() % 300) - 150;
    // Insertion gets two of the four cases, erasure one and assignment one.
    switch (random() % 4) {
    case 0:
    case 1: {
      // An existing key keeps its old value. Both maps must agree on whether they inserted, and
      // the lookup after the switch checks the value that stayed.
      bool inserted = map.try_emplace(key, step).second;
      EXPECT_EQ(inserted, model.emplace(key, step).second);
      break;
    }
    case 2:
      // This erase returns a bool while the standard one returns a count, hence the comparison
      // with 1.
      EXPECT_EQ(map.erase(key), model.erase(key) == 1);
      break;
    case 3:
      // Unlike try_emplace, this overwrites an existing entry. The negated step tells assigned
      // values from inserted ones.
      map[key] = Tracked(-step);
      model[key] = -step;
      break;
    }
    ASSERT_EQ(map.size(), model.size());
    // The key just used is looked up after every step, so a key that was erased or never present
    // is checked as well as a stored one.
    auto it = map.find(key);
    auto expected = model.find(key);
    ASSERT_EQ(it == map.end(), expected == model.end());
    if (expected != model.end()) {
      ASSERT_EQ(it->second.value, expected->second);
    }
  }
  size_t visited = 0;
  for (auto &[key, value] : map) {
    // at() throws for a key the model does not hold, and the count compared after the loop reveals
    // entries that iteration skipped.
    EXPECT_EQ(value.value, model.at(key));
    ++visited;
  }
  EXPECT_EQ(visited, model.size());
  // One live value per entry means that empty and erased buckets hold no constructed value and
  // that the temporaries are gone.
  EXPECT_EQ(Tracked::live, int(model.size()));
  map.clear();
  EXPECT_EQ(Tracked::live, 0);
}

// A map filled again and again keeps its buckets while the fills are alike; after one large
// fill, clearing a small one gives up the large table, so each clear costs what was held.
TEST(DenseMapTest, ClearKeepsBucketsUnlessFarTooMany) {
  DenseMap<int, int> map;
  for (int i = 0; i < 100; ++i)
    map[i] = i;
  // The memory used for 100 entries serves twice: as the exact size after the first clear and as
  // the upper bound after the second.
  size_t filled = map.getMemorySize();
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.getMemorySize(), filled);
  for (int i = 0; i < 100000; ++i)
    map[i] = i;
  // Three entries remain, the keys 0, 1 and 2, in a table that was grown for 100000. This is the
  // state in which clearing gives the table up.
  for (int i = 3; i < 100000; ++i)
    map.erase(i);
  map.clear();
  EXPECT_LE(map.getMemorySize(), filled);
  for (int i = 0; i < 100; ++i)
    map[i] = -i;
  EXPECT_EQ(map.size(), 100u);
  EXPECT_EQ(map.lookup(99), -99);
  // Key 100 was present during the large fill, so this also shows that nothing of it survived the
  // clear.
  EXPECT_FALSE(map.contains(100));
}

TEST(DenseMapTest, GrowthKeepsMoveOnlyValues) {
  DenseMap<const void *, std::unique_ptr<std::string>> map;
  // The addresses of these ints are the keys. The vector is sized once and not changed again, so
  // the addresses stay valid and distinct.
  std::vector<int> anchors(1000);
  for (int i = 0; i < 1000; ++i)
    map.try_emplace(&anchors[i], std::make_unique<std::string>(longString(i)));
  ASSERT_EQ(map.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(map.contains(&anchors[i]));
    EXPECT_EQ(*map.at(&anchors[i]), longString(i));
  }
  // A null pointer is an ordinary key to look up and must not match an unused bucket.
  EXPECT_EQ(map.find(nullptr), map.end());
  auto moved = std::move(map);
  EXPECT_EQ(moved.size(), 1000u);
  // The table has gone to the new map, and the old one must report itself empty.
  EXPECT_TRUE(map.empty());
  moved.erase(moved.find(&anchors[0]));
  EXPECT_FALSE(moved.contains(&anchors[0]));
  EXPECT_EQ(moved.count(&anchors[1]), 1u);
}

TEST(DenseMapTest, StringAndCompositeKeys) {
  // The keys are views into these strings, so the array has to outlive the map. Being declared
  // first, it is destroyed after it.
  std::string storage[] = {"", "a", "alpha", "beta"};
  DenseMap<StringRef, int> byName;
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(byName.insert({StringRef(storage[i]), i}).second);
  // Keys are compared by content: this literal lies elsewhere than the stored string, yet it
  // counts as a duplicate.
  EXPECT_FALSE(byName.insert({StringRef("alpha"), 9}).second);
  EXPECT_EQ(byName.lookup(""), 0); // a real empty string is a normal key
  EXPECT_EQ(byName.lookup("beta"), 3);
  EXPECT_FALSE(byName.contains("gamma"));
  // lookup returns 0 for a missing key too, so it is the successful erase that proves the empty
  // string was really stored.
  EXPECT_TRUE(byName.erase(""));
  EXPECT_FALSE(byName.contains(""));

  DenseMap<std::pair<int, unsigned>, int> byPair;
  byPair[{1, 2u}] = 12;
  // The same two numbers in the other order form a different key.
  byPair[{2, 1u}] = 21;
  EXPECT_EQ(byPair.lookup({1, 2u}), 12);
  EXPECT_EQ(byPair.lookup({2, 1u}), 21);

  DenseMap<std::tuple<int, StringRef>, int> byTuple;
  byTuple[{1, "x"}] = 5;
  EXPECT_EQ(byTuple.lookup({1, "x"}), 5);
  // A missing key yields a default value, here 0, and lookup does not need the key to exist.
  EXPECT_EQ(byTuple.lookup({1, "y"}), 0);

  enum class Color : uint8_t { Red, Green };
  DenseMap<Color, int> byColor = {{Color::Red, 1}, {Color::Green, 2}};
  DenseMap<Color, int> copy = byColor;
  // The change is made in the copy, and the checks below show that the two maps share no storage.
  copy[Color::Red] = 10;
  EXPECT_EQ(byColor.lookup(Color::Red), 1);
  EXPECT_EQ(copy.lookup(Color::Red), 10);
}

TEST(DenseSetTest, InsertEraseAndIterate) {
  DenseSet<unsigned> set;
  // The values are the multiples of 7 from 0 to 3493, all distinct, so every insertion must
  // succeed.
  for (unsigned i = 0; i < 500; ++i)
    EXPECT_TRUE(set.insert(i * 7).second);
  EXPECT_FALSE(set.insert(14).second);
  // This erases the values with an even factor, 250 of the 500. Zero is among them, so erasing it
  // again must fail.
  for (unsigned i = 0; i < 500; i += 2)
    EXPECT_TRUE(set.erase(i * 7));
  EXPECT_FALSE(set.erase(0));
  EXPECT_EQ(set.size(), 250u);
  // A hash set promises no order of iteration, so the sum is compared instead of a sequence.
  unsigned sum = 0;
  for (unsigned value : set)
    sum += value;
  unsigned expected = 0;
  for (unsigned i = 1; i < 500; i += 2)
    expected += i * 7;
  EXPECT_EQ(sum, expected);
  EXPECT_TRUE(set.contains(7));
  EXPECT_EQ(set.find(14), set.end());
  // The second set is filled from the first and has no erasures behind it, so equality has to
  // depend on the members and not on the tables' past.
  DenseSet<unsigned> same(set.begin(), set.end());
  EXPECT_TRUE(same == set);
}

//===-- StringMap -----------------------------------------------------------------------===//

TEST(StringMapTest, OwnsItsKeys) {
  StringMap<Tracked> map;
  // Declared outside the block so that the address can be compared after the original key string
  // is gone.
  const char *firstKey;
  {
    std::string key = "transient key";
    auto [it, inserted] = map.try_emplace(key, 1);
    EXPECT_TRUE(inserted);
    firstKey = it->getKey().data();
    key.assign(key.size(), 'x'); // the map kept its own copy
  }
  // A thousand further entries make the table grow, which is what the address check below needs.
  for (int i = 0; i < 1000; ++i)
    map[longString(i)] = Tracked(i);
  auto it = map.find("transient key");
  ASSERT_NE(it, map.end());
  EXPECT_EQ(it->getKey().data(), firstKey); // growing never moves an entry
  EXPECT_EQ(it->getValue().value, 1);
  // The stored key is followed by a null character, so its data can be read as a C string.
  EXPECT_EQ(it->getKeyData()[it->getKey().size()], '\0');
  EXPECT_EQ(map.size(), 1001u);

  EXPECT_TRUE(map.erase("transient key"));
  EXPECT_FALSE(map.contains("transient key"));
  EXPECT_EQ(map.lookup(longString(5)).value, 5);
  EXPECT_FALSE(map.insert({longString(5), Tracked(0)}).second);
  // One entry was erased and this one added, which brings the map back to 1001 entries.
  EXPECT_TRUE(map.try_emplace("", 3).second); // the empty string is a key like any other
  EXPECT_EQ(map.count(""), 1u);

  StringMap<Tracked> copy = map;
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(copy.size(), 1001u);
  // The cleared map has destroyed its values, so the live ones are exactly those of the copy,
  // which must therefore own its entries.
  EXPECT_EQ(Tracked::live, 1001);
  size_t seen = 0;
  // The condition holds for every value stored above, so each entry adds 1 and the sum is the
  // number of entries visited.
  for (const auto &entry : copy)
    seen += entry.getKey().size() == 0 || entry.second.value >= 0;
  EXPECT_EQ(seen, 1001u);
}

//===-- StringRef and ArrayRef ------------------------------------------------------------===//

TEST(StringRefTest, OutOfRangeArgumentsClamp) {
  // The text has 11 characters. The calls in the table go past that end, or give an end before the
  // start, and must yield what is left or an empty view. Splitting at a character that does not
  // occur gives the whole text and an empty second part.
  StringRef text = "hello world";
  struct Case {
    StringRef actual;
    StringRef expected;
  } cases[] = {
      {text.substr(6), "world"},
      {text.substr(20), ""},
      {text.substr(6, 100), "world"},
      {text.slice(3, 1), ""},
      {text.slice(6, 99), "world"},
      {text.slice(99, 100), ""},
      {text.drop_front(100), ""},
      {text.drop_back(100), ""},
      {text.take_front(100), text},
      {text.take_back(5), "world"},
      {text.take_back(100), text},
      {StringRef().drop_front(), ""},
      {text.split(' ').first, "hello"},
      {text.split(' ').second, "world"},
      {text.split('#').first, text},
      {text.split('#').second, ""},
      {StringRef("  \t x y \n").trim(), "x y"},
      {StringRef(" x ").ltrim(), "x "},
      {StringRef(nullptr), ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.actual, c.expected);

  // The letter stands at 4 and 7. Starting at 5 skips the first, and the returned index still
  // counts from the start of the text.
  EXPECT_EQ(text.find('o', 5), 7u);
  EXPECT_EQ(text.find('o', 50), StringRef::npos);
  EXPECT_EQ(text.find("wor"), 6u);
  // An empty string is found at the very end, index 11, while the next check starts one past the
  // end and finds nothing.
  EXPECT_EQ(text.find("", 11), 11u);
  EXPECT_EQ(text.find("x", 12), StringRef::npos);
  EXPECT_EQ(text.rfind('o'), 7u);
  EXPECT_EQ(StringRef().rfind('o'), StringRef::npos);
  EXPECT_EQ(text.count('l'), 3u);
  EXPECT_TRUE(text.starts_with("hell") && text.endswith("rld") && text.contains('w'));
  EXPECT_FALSE(StringRef("ab").starts_with("abc"));

  StringRef rest = "prefix:rest";
  // The prefix is removed from the view itself, and only on a match; the failed attempt below
  // leaves it as it was.
  EXPECT_TRUE(rest.consume_front("prefix:"));
  EXPECT_EQ(rest, "rest");
  EXPECT_FALSE(rest.consume_front("nope"));
  EXPECT_EQ(rest, "rest");

  // Bytewise comparison treats bytes as unsigned; a prefix sorts first.
  EXPECT_EQ(StringRef("\xff").compare("a"), 1);
  EXPECT_EQ(StringRef("ab").compare("abc"), -1);
  // A StringRef and a std::string can be compared with either one on the left.
  EXPECT_TRUE(StringRef("ab") < std::string("b"));
  EXPECT_TRUE(std::string("x") == StringRef("x"));
}

TEST(ArrayRefTest, SlicesClampAndCompare) {
  int values[] = {1, 2, 3, 4, 5};
  ArrayRef<int> all = values;
  // The arguments are a start and a length, not a start and an end: from index 1, two elements.
  EXPECT_EQ(all.slice(1, 2), ArrayRef<int>({2, 3}));
  // Ten elements are asked for but one is left. The expected side is a view of the single value 5,
  // not a view of length 5.
  EXPECT_EQ(all.slice(4, 10), ArrayRef<int>(5));
  EXPECT_TRUE(all.slice(9).empty());
  EXPECT_EQ(all.drop_front(2).take_front(2), ArrayRef<int>({3, 4}));
  EXPECT_EQ(all.drop_back(9).size(), 0u);
  EXPECT_EQ(all.take_back(2), ArrayRef<int>({4, 5}));
  EXPECT_NE(all, ArrayRef<int>({1, 2, 3}));
  EXPECT_EQ(std::vector<int>(all.rbegin(), all.rend()).front(), 5);

  int a = 0;
  std::vector<int *> pointers = {&a};
  // A view of pointers converts to a view of pointers to const without copying the elements, so
  // the array behind it must stay alive.
  ArrayRef<const int *> constView = ArrayRef<int *>(pointers);
  EXPECT_EQ(constView[0], &a);
}

//===-- Range helpers -------------------------------------------------------------------===//

TEST(STLExtrasTest, RangeAdaptors) {
  std::vector<int> numbers = {10, 20, 30};
  // The bindings are taken by value, yet value refers to the element, so the addition changes the
  // vector: 10 + 0, 20 + 1, 30 + 2.
  for (auto [index, value] : enumerate(numbers))
    value += int(index);
  EXPECT_EQ(numbers, (std::vector<int>{10, 21, 32}));
  size_t count = 0;
  for (auto element : enumerate(SmallVector<int>{7, 8})) // a temporary range is kept alive
    count += element.index() + size_t(element.value());
  EXPECT_EQ(count, 16u);

  std::vector<std::string> names = {"a", "b"};
  std::string joined;
  // The third number, 32, has no partner among the two names and is left out.
  for (auto [number, name] : zip(numbers, names)) // stops at the shorter range
    joined += name + std::to_string(number);
  EXPECT_EQ(joined, "a10b21");

  std::string reversed;
  for (int n : reverse(numbers))
    reversed += std::to_string(n);
  EXPECT_EQ(reversed, "322110");
  // One element is dropped unless a count is given. Asking for more than there are, as in the next
  // check, leaves an empty range.
  EXPECT_EQ(*drop_begin(numbers).begin(), 21);
  EXPECT_TRUE(drop_begin(numbers, 5).empty());

  EXPECT_TRUE(is_contained(numbers, 21));
  EXPECT_TRUE(is_contained({1, 2, 3}, 2));
  EXPECT_EQ(count_if(numbers, [](int n) { return n > 15; }), 2);
  // Both 21 and 32 satisfy the condition, and the first in order is returned.
  EXPECT_EQ(*find_if(numbers, [](int n) { return n > 15; }), 21);
  EXPECT_TRUE(all_of(numbers, [](int n) { return n >= 10; }));
  // The removal works on a copy, so numbers stays as it is. 10 and 32 are even and go, which
  // leaves 21.
  SmallVector<int> odd(numbers);
  erase_if(odd, [](int n) { return n % 2 == 0; });
  EXPECT_EQ(odd, SmallVector<int>({21}));
}

} // namespace
