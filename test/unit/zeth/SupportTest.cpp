// Streams, messages, results, casting, the arena and hashing.
#include "zeth/Allocator.h"
#include "zeth/Casting.h"
#include "zeth/DenseSet.h"
#include "zeth/ErrorHandling.h"
#include "zeth/Hashing.h"
#include "zeth/LogicalResult.h"
#include "zeth/STLExtras.h"
#include "zeth/SmallVector.h"
#include "zeth/Twine.h"
#include "zeth/raw_ostream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace zeth;

namespace {

// Exercises support utilities by what they produce: text from streams, success or failure from
// results, types from casts, addresses from the arena and values from hashes. Small helpers keep
// the cases short: print() renders one value through a string stream, makeOwned() and parseStep()
// give either outcome on request, and the Shape and Node hierarchies offer the casts a handle form
// and a pointer form. Each test builds its own objects, and only the buffered-stream test touches
// the file system, through a temporary file it removes. Compile-time assertions stand beside the
// run-time checks where a type or a conversion is the point.
template <typename T> std::string print(const T &value) {
  std::string text;
  raw_string_ostream os(text);
  os << value;
  return text;
}

//===-- raw_ostream ---------------------------------------------------------------------===//

TEST(RawOstreamTest, FormatsNumbers) {
  EXPECT_EQ(print(0), "0");
  EXPECT_EQ(print(-42), "-42");
  // This value has no positive counterpart in long long, so a printer cannot simply negate it and
  // print the digits.
  EXPECT_EQ(print(std::numeric_limits<long long>::min()), "-9223372036854775808");
  EXPECT_EQ(print(std::numeric_limits<unsigned long>::max()), "18446744073709551615");
  EXPECT_EQ(print(7u), "7");
  EXPECT_EQ(print('x'), "x");
  // An unsigned char prints as a character, not as its number 121.
  EXPECT_EQ(print(static_cast<unsigned char>('y')), "y");

  struct DoubleCase {
    // The expected text is the shortest that reads back as the same double, so 0.1 stays "0.1"
    // while 1.0 / 3 needs sixteen digits.
    double value;
    const char *expected;
  } doubles[] = {
      {0.1, "0.1"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {1e100, "1e+100"},
      {1.0 / 3, "0.3333333333333333"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const DoubleCase &c : doubles)
    EXPECT_EQ(print(c.value), c.expected);
  // Searching for "nan" instead of comparing the whole text leaves room for a sign or suffix
  // around it.
  EXPECT_EQ(print(std::nan("")).find("nan") != std::string::npos, true);

  EXPECT_EQ(print(reinterpret_cast<const void *>(uintptr_t(0xbeef))), "0xbeef");
  std::string text;
  raw_string_ostream os(text);
  // Hex written this way is lower case and has no 0x prefix, unlike the pointer above.
  os.write_hex(0xABCDEF);
  os.indent(3) << StringRef("|") << std::string("s") << Twine("t") << std::string_view("v");
  EXPECT_EQ(os.str(), "abcdef   |stv");
  // Six hex digits, three spaces and four single characters make 13 bytes.
  EXPECT_EQ(os.tell(), 13u);
}

TEST(RawOstreamTest, EscapesText) {
  struct Case {
    StringRef input;
    // Quotes, backslashes, newlines and tabs get short escapes; the other unprintable bytes become
    // a backslash and two upper-case hex digits, so a carriage return is \0D.
    const char *expected;
  } cases[] = {
      {"plain", "plain"},
      {"quote\" and \\", "quote\\\" and \\\\"},
      {"line\nnext\ttab", "line\\nnext\\ttab"},
      {StringRef("\0\x01\x7f\xff", 4), "\\00\\01\\7F\\FF"},
      {"\r", "\\0D"},
  };
  for (const Case &c : cases) {
    std::string text;
    raw_string_ostream os(text);
    os.write_escaped(c.input);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(RawOstreamTest, BufferedFileAndVectorStreams) {
  // This must be a writable array, because mkstemp replaces the X characters in place with the
  // name it picked.
  char pathTemplate[] = "/tmp/zeth-ostream-XXXXXX";
  int fd = mkstemp(pathTemplate);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::string expected;
  {
    std::string error;
    // The enclosing block destroys the stream before the file is read back, so that text still in
    // its buffer reaches the file first.
    raw_fd_ostream file(pathTemplate, error);
    ASSERT_TRUE(error.empty()) << error;
    // Pieces smaller and larger than the buffer, so every path through write() is taken.
    for (int i = 0; i < 300; ++i) {
      // Lengths climb from 0 in steps of 37 up to 8991 at i = 243, then start again at 28, since
      // 244 * 37 is 9028.
      std::string piece(size_t(i * 37 % 9000), char('a' + i % 26));
      file << piece << i;
      expected += piece + std::to_string(i);
    }
    // The position counts every byte accepted so far, including those not yet written to the file.
    EXPECT_EQ(file.tell(), expected.size());
    EXPECT_FALSE(file.has_error());
  }
  std::ifstream in(pathTemplate);
  std::stringstream contents;
  contents << in.rdbuf();
  EXPECT_EQ(contents.str(), expected);
  std::remove(pathTemplate);

  std::string error;
  raw_fd_ostream missing("/nonexistent-directory/file", error);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(missing.has_error());
  // Writing to a stream that failed to open must be harmless; reaching the next statement is the
  // check.
  missing << "discarded";

  // The 22 characters written below outgrow the eight inline ones, so the stream has to make the
  // vector grow.
  SmallVector<char, 8> buffer;
  raw_svector_ostream vectorStream(buffer);
  vectorStream << "into a small vector " << 42;
  EXPECT_EQ(vectorStream.str(), "into a small vector 42");
  // The text is already in the vector without a flush.
  EXPECT_EQ(buffer.size(), vectorStream.str().size());
}

TEST(RawOstreamTest, InterleaveAndTwine) {
  std::vector<int> numbers = {1, 2, 3};
  std::string text;
  raw_string_ostream os(text);
  interleaveComma(numbers, os);
  os << ';';
  interleave(
      numbers, os, [&](int n) { os << n * 10; }, " | ");
  os << ';';
  // An empty range writes neither elements nor separators, so nothing appears between the last
  // semicolon and "1-2-3".
  interleaveComma(std::vector<int>(), os);
  // This form takes no stream: the separator is a callback too, run between elements but not after
  // the last.
  interleave(
      numbers, [&](int n) { os << n; }, [&] { os << '-'; });
  EXPECT_EQ(text, "1, 2, 3;10 | 20 | 30;1-2-3");

  StringRef name = "x";
  Twine message = "value '" + name + "' is " + 42 + Twine(',') + " " + -7ll;
  EXPECT_EQ(message.str(), "value 'x' is 42, -7");
  EXPECT_TRUE(Twine().isTriviallyEmpty());
  EXPECT_FALSE(Twine(std::string("a")).isTriviallyEmpty());
}

TEST(ErrorHandlingDeathTest, FatalErrorPrintsAndAborts) {
  // The abort happens in a child process, whose error output is matched against the pattern, so
  // the test run itself goes on.
  EXPECT_DEATH(report_fatal_error("cannot go on: " + Twine(3)), "fatal error: cannot go on: 3");
}

//===-- LogicalResult and FailureOr -----------------------------------------------------===//

FailureOr<std::unique_ptr<int>> makeOwned(bool ok) {
  if (!ok)
    return failure();
  // A unique_ptr cannot be copied, so this return works only if the result type takes its value by
  // move.
  return std::make_unique<int>(5);
}

// Note that success(false) is a failure: the flag says whether the step worked.
ParseResult parseStep(bool ok) { return success(ok); }

TEST(FailureOrTest, CarriesValueOrFailure) {
  auto good = makeOwned(true);
  ASSERT_TRUE(succeeded(good));
  // The first star reaches the unique_ptr inside the result, the second the int it owns.
  EXPECT_EQ(**good, 5);
  std::unique_ptr<int> taken = std::move(*good);
  EXPECT_EQ(*taken, 5);
  EXPECT_TRUE(failed(makeOwned(false)));

  FailureOr<std::string> text = std::string("abc");
  EXPECT_EQ(text->size(), 3u);
  FailureOr<StringRef> fromLiteral = "literal";
  EXPECT_EQ(fromLiteral.value(), "literal");
  // Converting between result types converts the held value, and a failure stays a failure, as the
  // next case shows.
  FailureOr<int64_t> widened = FailureOr<int>(7);
  EXPECT_EQ(*widened, 7);
  FailureOr<int64_t> stillFailed = FailureOr<int>(failure());
  EXPECT_TRUE(failed(stillFailed));

  // A ParseResult is true on failure, for `if (parseX()) return failure();`.
  EXPECT_TRUE(bool(parseStep(false)));
  EXPECT_FALSE(bool(parseStep(true)));
  EXPECT_TRUE(succeeded(parseStep(true)));
  // The flag of failure() works the opposite way to that of success(): true means failed.
  EXPECT_TRUE(failed(failure(true)) && succeeded(failure(false)));
}

//===-- Casting -------------------------------------------------------------------------===//

// A tiny handle hierarchy: a Shape handle points at a kind, subclasses narrow it.
enum class Kind { Circle, Square };
struct ShapeImpl {
  Kind kind;
};
// A handle is one non-owning pointer, copied by value, so the ShapeImpl must outlive the handles
// to it. A default-built handle is null and tests false.
class Shape {
public:
  Shape() = default;
  explicit Shape(const ShapeImpl *impl) : impl(impl) {}
  explicit operator bool() const { return impl != nullptr; }
  // Reads through impl, so it must not be called on a null handle; classof in both subclasses has
  // the same precondition.
  Kind getKind() const { return impl->kind; }
  const ShapeImpl *impl = nullptr;
};
class Circle : public Shape {
public:
  Circle() = default;
  // Rewraps the handle without looking at its kind; the check is left to classof.
  explicit Circle(Shape shape) : Shape(shape) {}
  static bool classof(Shape shape) { return shape.getKind() == Kind::Circle; }
};
class Square : public Shape {
public:
  Square() = default;
  explicit Square(Shape shape) : Shape(shape) {}
  static bool classof(Shape shape) { return shape.getKind() == Kind::Square; }
};

// A pointer hierarchy.
struct Node {
  Kind kind;
};
// The constructor fixes the kind, and classof relies on that tag alone, so no virtual functions
// are needed.
struct CircleNode : Node {
  CircleNode() : Node{Kind::Circle} {}
  static bool classof(const Node *node) { return node->kind == Kind::Circle; }
};

TEST(CastingTest, HandlesAndPointers) {
  ShapeImpl circleImpl{Kind::Circle}, squareImpl{Kind::Square};
  Shape circle(&circleImpl), square(&squareImpl), null;

  EXPECT_TRUE(isa<Circle>(circle));
  EXPECT_FALSE(isa<Circle>(square));
  // With several targets, one match is enough: the square fails Circle but passes Square.
  EXPECT_TRUE((isa<Circle, Square>(square)));
  EXPECT_TRUE(isa<Shape>(Circle(circle))); // a subclass is always its base
  EXPECT_EQ(cast<Circle>(circle).impl, &circleImpl);
  // A failed dyn_cast on a handle gives a null handle, which tests false; on a pointer it gives
  // nullptr.
  EXPECT_FALSE(dyn_cast<Circle>(square));
  EXPECT_TRUE(dyn_cast<Square>(square));
  // The null-tolerant forms have to test the handle before calling classof, which would read
  // through the null pointer.
  EXPECT_FALSE(dyn_cast_or_null<Circle>(null));
  EXPECT_FALSE(isa_and_nonnull<Circle>(null));
  EXPECT_TRUE(isa_and_present<Circle>(circle));
  EXPECT_FALSE(cast_or_null<Circle>(null));
  static_assert(std::is_same_v<decltype(cast<Circle>(circle)), Circle>);

  CircleNode circleNode;
  Node squareNode{Kind::Square};
  Node *asNode = &circleNode;
  const Node *asConstNode = &circleNode;
  EXPECT_EQ(cast<CircleNode>(asNode), &circleNode);
  EXPECT_EQ(dyn_cast<CircleNode>(&squareNode), nullptr);
  // The constness of the argument carries over to the result, so a cast cannot drop it.
  static_assert(std::is_same_v<decltype(cast<CircleNode>(asConstNode)), const CircleNode *>);
  static_assert(std::is_same_v<decltype(dyn_cast<CircleNode>(asNode)), CircleNode *>);
  Node *nullNode = nullptr;
  EXPECT_EQ(dyn_cast_if_present<CircleNode>(nullNode), nullptr);
  EXPECT_FALSE(isa_and_nonnull<CircleNode>(nullNode));
}

//===-- BumpPtrAllocator ----------------------------------------------------------------===//

TEST(AllocatorTest, AlignsGrowsAndResets) {
  BumpPtrAllocator arena;
  for (size_t i = 0; i < 2000; ++i) {
    size_t alignment = size_t(1) << (i % 7); // 1 .. 64
    // Sizes cycle from 1 to 50 bytes, about 51,000 bytes over 2000 calls, which is far more than
    // the 4096-byte first slab.
    void *memory = arena.Allocate(i % 50 + 1, alignment);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(memory) % alignment, 0u);
    std::memset(memory, 0xab, i % 50 + 1);
  }
  size_t grown = arena.getTotalMemory();
  EXPECT_GT(grown, 4096u);
  void *large = arena.Allocate(1 << 22, 128); // larger than any slab: its own
  ASSERT_EQ(reinterpret_cast<uintptr_t>(large) % 128, 0u);
  std::memset(large, 0, 1 << 22);
  EXPECT_GE(arena.getTotalMemory(), grown + (1 << 22));

  // The typed form counts elements, not bytes, so index 9 is the last valid one.
  int *numbers = arena.Allocate<int>(10);
  numbers[9] = 1;
  StringSaver saver(arena);
  // The source string dies at the end of this statement, so the saved text has to be a copy in the
  // arena, followed by a terminating zero at index 4.
  StringRef saved = saver.save(std::string("kept"));
  EXPECT_EQ(saved, "kept");
  EXPECT_EQ(saved.data()[4], '\0');

  // Reset ends the life of everything allocated above, so numbers, large and saved must not be
  // used after it.
  arena.Reset();
  EXPECT_EQ(arena.getTotalMemory(), 4096u); // the first slab is kept for reuse
  EXPECT_EQ(arena.save("again"), "again");
}

//===-- Hashing and function_ref --------------------------------------------------------===//

TEST(HashingTest, CombineIsDeterministicAndOrderSensitive) {
  int object = 0;
  const void *pointer = &object;
  // Text hashes by its content, whichever string type holds it.
  EXPECT_EQ(hash_combine(1, StringRef("a"), pointer), hash_combine(1, std::string("a"), pointer));
  EXPECT_NE(hash_combine(1, 2), hash_combine(2, 1));
  // Both sides join to "abc", so the boundary between the strings must count towards the hash.
  EXPECT_NE(hash_combine(StringRef("ab"), StringRef("c")),
            hash_combine(StringRef("a"), StringRef("bc")));
  std::vector<int> values = {1, 2, 3};
  EXPECT_EQ(hash_combine_range(values.begin(), values.end()), hash_combine(1, 2, 3));
  EXPECT_EQ(hash_value(ArrayRef<int>(values)), hash_combine(1, 2, 3));
  EXPECT_EQ(hash_value(std::make_pair(1, 2)), hash_combine(1, 2));
  // Handles hash as the mix of their bits, so combining them is "mix each, hash the words".
  EXPECT_EQ(hash_value(pointer), hashMix(reinterpret_cast<uintptr_t>(pointer)));
}

TEST(HashingTest, ByteHashSeparatesLengthsAndAvalanches) {
  // Strings of zero bytes of every length up to 64 all hash differently (no tail padding
  // collisions), as do all single-bit flips of a 40-byte input.
  std::vector<uint8_t> zeros(64, 0);
  // One set serves both loops, so a flipped input that collides with a zero string is caught as
  // well; insert() reports false in second for a duplicate.
  DenseSet<uint64_t> seen;
  for (size_t length = 0; length <= 64; ++length)
    EXPECT_TRUE(seen.insert(xxh3_64bits(ArrayRef<uint8_t>(zeros.data(), length))).second);

  std::vector<uint8_t> input(40);
  for (size_t i = 0; i < input.size(); ++i)
    input[i] = uint8_t(i * 31 + 7);
  uint64_t base = xxh3_64bits(ArrayRef<uint8_t>(input));
  unsigned changedBits = 0, flips = 0;
  for (size_t bit = 0; bit < input.size() * 8; ++bit) {
    input[bit / 8] ^= uint8_t(1u << (bit % 8));
    uint64_t flipped = xxh3_64bits(ArrayRef<uint8_t>(input));
    // Repeating the same XOR restores the byte, so each hashed input differs from the base in
    // exactly one bit. Bit 13, for example, is bit 5 of byte 1.
    input[bit / 8] ^= uint8_t(1u << (bit % 8));
    EXPECT_TRUE(seen.insert(flipped).second) << "bit " << bit;
    changedBits += unsigned(std::popcount(base ^ flipped));
    ++flips;
  }
  double average = double(changedBits) / flips;
  // If each output bit changes with even odds, 32 of 64 change on average; the bounds allow four
  // either way over the 320 flips.
  EXPECT_GT(average, 28.0);
  EXPECT_LT(average, 36.0);
  EXPECT_EQ(xxh3_64bits(StringRef("abc")), xxh3_64bits(ArrayRef<uint8_t>({'a', 'b', 'c'})));
}

int callTwice(function_ref<int(int)> fn) { return fn(fn(1)); }
int addThree(int x) { return x + 3; }

TEST(FunctionRefTest, CallsWithoutOwning) {
  int offset = 10;
  // The reference does not own the lambda, but the temporary lives until the whole expression
  // ends, which covers both calls: 1 becomes 11, then 21.
  EXPECT_EQ(callTwice([&](int x) { return x + offset; }), 21);
  EXPECT_EQ(callTwice(addThree), 7);
  function_ref<void()> empty;
  EXPECT_FALSE(empty);
  auto lambda = [] {};
  EXPECT_TRUE(function_ref<void()>(lambda));
  // A void reference refuses callables with a result, so overloads on the result resolve.
  static_assert(!std::is_constructible_v<function_ref<void()>, int (*)()>);
  // A result that converts to the wanted type is accepted, here int to long.
  static_assert(std::is_constructible_v<function_ref<long()>, int (*)()>);
}

} // namespace
