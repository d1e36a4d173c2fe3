// Broadcasting and shape compatibility, as tables of cases.
#include "norq/IR/BuiltinTypes.h"
#include "norq/IR/NORQContext.h"
#include "norq/IR/ShapeUtilities.h"

#include <gtest/gtest.h>

using namespace norq;

namespace {
// Runs tables of shapes through the broadcasting and compatibility helpers and compares each
// answer with the expected one. D marks an extent unknown until run time, and much of the tables
// is about how it combines with 1, with a fixed extent and with another D. The cases do not depend
// on each other.
constexpr int64_t D = ShapedType::kDynamic;

struct BroadcastCase {
  std::vector<int64_t> lhs, rhs;
  // No value means that the shapes do not broadcast. An empty vector would be something else, the
  // shape of rank 0.
  std::optional<std::vector<int64_t>> result;
};

TEST(ShapeUtilities, GetBroadcastedShape) {
  const BroadcastCase cases[] = {
      {{2, 3}, {3}, std::vector<int64_t>{2, 3}},
      {{1}, {5, 4}, std::vector<int64_t>{5, 4}},
      {{}, {7}, std::vector<int64_t>{7}},
      {{2, 1}, {1, 3}, std::vector<int64_t>{2, 3}},
      {{D}, {1}, std::vector<int64_t>{D}},
      {{D}, {D}, std::vector<int64_t>{D}},
      {{D}, {4}, std::vector<int64_t>{4}},
      {{4}, {D, 1}, std::vector<int64_t>{D, 4}},
      {{0}, {1}, std::vector<int64_t>{0}},
      {{-3}, {-3}, std::vector<int64_t>{-3}},
      {{2}, {3}, std::nullopt},
      {{2, 3}, {4, 3}, std::nullopt},
  };
  for (const auto &c : cases) {
    SmallVector<int64_t, 4> result;
    // Shapes align at their last dimension and an extent of 1 gives way: {2, 1} with {1, 3} is {2,
    // 3}. A fixed extent above 1 wins over D, so {D} with {4} is {4}, but {D} with {1} stays {D}.
    bool ok = OpTrait::util::getBroadcastedShape(c.lhs, c.rhs, result);
    EXPECT_EQ(ok, c.result.has_value());
    // Reading the optional is guarded so that a wrong `ok` shows up as the failed expectation
    // above.
    if (ok && c.result) {
      EXPECT_EQ(std::vector<int64_t>(result.begin(), result.end()), *c.result);
    }
  }
}

TEST(ShapeUtilities, StaticallyKnownBroadcastable) {
  struct Case {
    std::vector<std::vector<int64_t>> shapes;
    bool expected;
  };
  // Stricter than computing a shape: {D} with {D} is false because the two extents may differ at
  // run time. {D, 1} with {1, D} is true, as each dimension has just one extent that is not 1.
  const Case cases[] = {
      {{{2, 3}, {3}}, true},        {{{1, 3}, {5, 1}}, true},   {{{D}, {1}}, true},
      {{{D}, {D}}, false},          {{{D}, {3}}, false},        {{{2}, {3}}, false},
      {{{D, 1}, {1, D}}, true},     {{{}, {D}}, true},          {{{3}, {3}, {1}}, true},
      {{{3}, {3}, {D}}, false},
  };
  for (const auto &c : cases) {
    SmallVector<SmallVector<int64_t, 6>, 4> shapes;
    for (const auto &shape : c.shapes)
      shapes.push_back(SmallVector<int64_t, 6>(shape.begin(), shape.end()));
    EXPECT_EQ(OpTrait::util::staticallyKnownBroadcastable(shapes), c.expected);
  }
}

TEST(ShapeUtilities, VerifyCompatibleShapes) {
  NORQContext context;
  Type index = IndexType::get(&context);
  auto t = [&](std::vector<int64_t> shape) { return RankedTensorType::get(shape, index); };
  Type unranked = UnrankedTensorType::get(index);
  struct Case {
    Type a, b;
    bool compatible;
  };
  // Ranks must agree unless one side is unranked, so {2} and {2, 1} fail. Two equal index types
  // fail too, because they are not shaped.
  const Case cases[] = {
      {t({2, 3}), t({2, 3}), true},  {t({2, D}), t({2, 3}), true}, {t({D}), t({D}), true},
      {t({2}), t({3}), false},       {t({2}), t({2, 1}), false},   {unranked, t({4, 4}), true},
      {t({3}), index, false},        {index, index, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(succeeded(verifyCompatibleShapes({c.a, c.b})), c.compatible);
}
} // namespace
