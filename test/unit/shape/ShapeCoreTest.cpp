// The shape dialect's core: loading, registration, the types, extent tensors, error-carrying
// types, the inliner interface, and the shared checks' messages.
#include "SharedChecks.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/Bufferization/BufferizableOpInterface.h"
#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/Transforms/InliningUtils.h"
#include "shape/ShapeOps.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace norq;
using namespace norq::shape;

namespace {

// Nothing but shape is asked for here, so finding the other two in this fresh context shows that
// loading shape brings them in by itself.
TEST(ShapeDialect, LoadingLoadsArithAndTensor) {
  NORQContext context;
  context.getOrLoadDialect<ShapeDialect>();
  EXPECT_TRUE(context.getLoadedDialect("arith"));
  EXPECT_TRUE(context.getLoadedDialect("tensor"));
}

/// A dialect that loads "shape" from inside its own construction, as "arith" might.
class LoadsShapeDialect : public Dialect {
public:
  // Runs inside getOrLoadDialect, while "arith" is marked as loading but not yet loaded. The
  // checks stand on both sides of the nested load: shape has to finish loading although the
  // "arith" it depends on is still half built, and it must not leave a finished "arith" behind in
  // the meantime.
  explicit LoadsShapeDialect(NORQContext *context)
      : Dialect("arith", context, TypeID::get<LoadsShapeDialect>()) {
    EXPECT_TRUE(context->isDialectLoading("arith"));
    shape = context->getOrLoadDialect<ShapeDialect>();
    EXPECT_FALSE(context->getLoadedDialect("arith"));
  }
  static StringRef getDialectNamespace() { return "arith"; }
  // Stays null if the nested load did not run, which the test below checks before it goes on.
  ShapeDialect *shape = nullptr;
};

// The class above takes the place of the library's arith dialect under the same namespace. Loading
// it enters the shape dialect from within a constructor, the case where asking for "arith" again
// would start a second load of a dialect already under way.
TEST(ShapeDialect, LoadingWhileArithLoadsDoesNotReloadIt) {
  NORQContext context;
  auto *outer = context.getOrLoadDialect<LoadsShapeDialect>();
  ASSERT_TRUE(outer->shape);
  // Comparing pointers shows that the "arith" left in the context is the outer object itself, not
  // a second dialect put in its place during the nested load.
  EXPECT_EQ(context.getLoadedDialect("arith"), outer);
  EXPECT_TRUE(context.getLoadedDialect("tensor"));
}

TEST(ShapeDialect, PromisesBufferizationForAssumingOps) {
  NORQContext context;
  auto *dialect = context.getOrLoadDialect<ShapeDialect>();
  TypeID bufferizable = TypeID::get<bufferization::BufferizableOpInterface>();
  // The size is asserted first because the two reads below index into the list. They also fix the
  // order of the promises: the assuming operation, then its yield.
  ASSERT_EQ(dialect->getPromisedInterfaces().size(), 2u);
  EXPECT_EQ(dialect->getPromisedInterfaces()[0],
            std::make_pair(TypeID::get<AssumingOp>(), bufferizable));
  EXPECT_EQ(dialect->getPromisedInterfaces()[1],
            std::make_pair(TypeID::get<AssumingYieldOp>(), bufferizable));
  // Operations that shape does not register are tolerated in its namespace, but unknown types are
  // not. The SharedChecks fixture below creates such an operation, "shape.check".
  EXPECT_TRUE(dialect->allowsUnknownOperations());
  EXPECT_FALSE(dialect->allowsUnknownTypes());
}

/// The identity of `T`, which must be one the library defines for it (not one registered by
/// name at run time).
template <typename T> TypeID fixedID() {
  TypeID id = TypeID::get<T>();
  // The opaque pointer of an identity is compared with the address of the static `id` in the
  // resolver for `T`. An identity made up at run time would have some other address and fail here.
  EXPECT_EQ(id.getAsOpaquePointer(), &norq::detail::TypeIDResolver<T>::id);
  return id;
}

// The table is compared position by position, so a new operation has to be entered at the place of
// its class name, not of its textual name. "shape.assuming_all" therefore precedes
// "shape.assuming": AssumingAllOp sorts before AssumingOp.
TEST(ShapeDialect, RegistersItsOperationsInClassNameOrderUnderFixedIdentities) {
  NORQContext context;
  auto *dialect = context.getOrLoadDialect<ShapeDialect>();
  struct Expected {
    const char *name;
    TypeID id;
    // An empty list means that the operation registers no attribute names.
    std::vector<StringRef> attributeNames; // in record order
  };
  const Expected expected[] = {
      {"shape.add", fixedID<AddOp>(), {}},
      {"shape.any", fixedID<AnyOp>(), {}},
      {"shape.assuming_all", fixedID<AssumingAllOp>(), {}},
      {"shape.assuming", fixedID<AssumingOp>(), {}},
      {"shape.assuming_yield", fixedID<AssumingYieldOp>(), {}},
      {"shape.broadcast", fixedID<BroadcastOp>(), {"error"}},
      {"shape.concat", fixedID<ConcatOp>(), {}},
      {"shape.const_shape", fixedID<ConstShapeOp>(), {"shape"}},
      {"shape.const_size", fixedID<ConstSizeOp>(), {"value"}},
      {"shape.const_witness", fixedID<ConstWitnessOp>(), {"passing"}},
      {"shape.cstr_broadcastable", fixedID<CstrBroadcastableOp>(), {}},
      {"shape.cstr_eq", fixedID<CstrEqOp>(), {}},
      {"shape.cstr_require", fixedID<CstrRequireOp>(), {"msg"}},
      {"shape.debug_print", fixedID<DebugPrintOp>(), {}},
      {"shape.dim", fixedID<DimOp>(), {}},
      {"shape.div", fixedID<DivOp>(), {}},
      {"shape.from_extent_tensor", fixedID<FromExtentTensorOp>(), {}},
      {"shape.from_extents", fixedID<FromExtentsOp>(), {}},
      {"shape.func",
       fixedID<FuncOp>(),
       {"arg_attrs", "function_type", "res_attrs", "sym_name", "sym_visibility"}},
      {"shape.function_library",
       fixedID<FunctionLibraryOp>(),
       {"mapping", "sym_name", "sym_visibility"}},
      {"shape.get_extent", fixedID<GetExtentOp>(), {}},
      {"shape.index_to_size", fixedID<IndexToSizeOp>(), {}},
      {"shape.is_broadcastable", fixedID<IsBroadcastableOp>(), {}},
      {"shape.max", fixedID<MaxOp>(), {}},
      {"shape.meet", fixedID<MeetOp>(), {"error"}},
      {"shape.min", fixedID<MinOp>(), {}},
      {"shape.mul", fixedID<MulOp>(), {}},
      {"shape.num_elements", fixedID<NumElementsOp>(), {}},
      {"shape.rank", fixedID<RankOp>(), {}},
      {"shape.reduce", fixedID<ReduceOp>(), {}},
      {"shape.return", fixedID<ReturnOp>(), {}},
      {"shape.shape_eq", fixedID<ShapeEqOp>(), {}},
      {"shape.shape_of", fixedID<ShapeOfOp>(), {}},
      {"shape.size_to_index", fixedID<SizeToIndexOp>(), {}},
      {"shape.split_at", fixedID<SplitAtOp>(), {}},
      {"shape.to_extent_tensor", fixedID<ToExtentTensorOp>(), {}},
      {"shape.value_as_shape", fixedID<ValueAsShapeOp>(), {}},
      {"shape.value_of", fixedID<ValueOfOp>(), {}},
      {"shape.with_shape", fixedID<WithOp>(), {}},
      {"shape.yield", fixedID<YieldOp>(), {}},
  };
  // The dialect's registrations in the order they were made; nothing else of its namespace.
  std::vector<RegisteredOperationName> registered;
  for (RegisteredOperationName name : context.getRegisteredOperations()) {
    // The context also holds operations of the dialects that shape loads, such as arith and
    // tensor, so the list is narrowed by namespace before it is compared.
    if (name.getDialectNamespace() == "shape") {
      EXPECT_EQ(name.getDialect(), dialect) << name.getStringRef().str();
      registered.push_back(name);
    }
  }
  // Has to stop the test on a mismatch: the loop below runs over `registered` but uses the same
  // index into `expected`.
  ASSERT_EQ(registered.size(), std::size(expected));
  for (size_t i = 0; i < registered.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(registered[i].getStringRef(), expected[i].name);
    EXPECT_EQ(registered[i].getTypeID(), expected[i].id);
    // Looking the name up in the context must lead to the same registration that the listing gave.
    EXPECT_EQ(context.getRegisteredOperation(expected[i].name), registered[i]);
    std::vector<StringRef> names;
    for (StringAttr attrName : registered[i].getAttributeNames())
      names.push_back(attrName.getValue());
    EXPECT_EQ(names, expected[i].attributeNames);
  }
  // The other identities the library defines: the dialect, its types and the records of the
  // operations with properties.
  fixedID<ShapeDialect>();
  // The identity returned is dropped here; the call is made for the expectation inside fixedID.
  fixedID<ShapeType>();
  fixedID<SizeType>();
  fixedID<ValueShapeType>();
  fixedID<WitnessType>();
  // The property records from here on belong to the operations that have attribute names in the
  // table above. An operation that gains its first attribute needs an entry in both places.
  fixedID<BroadcastOp::Properties>();
  fixedID<ConstShapeOp::Properties>();
  fixedID<ConstSizeOp::Properties>();
  fixedID<ConstWitnessOp::Properties>();
  fixedID<CstrRequireOp::Properties>();
  fixedID<FuncOp::Properties>();
  fixedID<FunctionLibraryOp::Properties>();
  fixedID<MeetOp::Properties>();
}

// Three overloads of isLegalToInline are asked: one takes two regions, one an operation and a
// region, and one a call and its callable. The first two accept, and the last refuses.
TEST(ShapeDialect, InlinerAcceptsOperationsAndRegionsButNotCalls) {
  NORQContext context;
  auto *dialect = context.getOrLoadDialect<ShapeDialect>();
  auto *inliner = dialect->getRegisteredInterface<DialectInlinerInterface>();
  ASSERT_TRUE(inliner);
  IRMapping mapping;
  OpBuilder builder(&context);
  auto module = ModuleOp::create(builder.getUnknownLoc());
  Region region;
  EXPECT_TRUE(inliner->isLegalToInline(&region, &region, false, mapping));
  EXPECT_TRUE(inliner->isLegalToInline(module.getOperation(), &region, true, mapping));
  // The module serves as both call and callable. Passing two operations is what selects the
  // overload for calls.
  EXPECT_FALSE(inliner->isLegalToInline(module.getOperation(), module.getOperation(), false));
  // The module was created on its own and sits in no block, so nothing else would free it.
  module->erase();
}

TEST(ShapeTypes, ExtentTensors) {
  NORQContext context;
  context.getOrLoadDialect<ShapeDialect>();
  Builder b(&context);
  Type index = b.getIndexType();
  constexpr int64_t D = ShapedType::kDynamic;
  struct Case {
    Type type;
    bool extentTensor;
  };
  // An extent tensor is a ranked tensor of rank 1 with index elements, whatever its extent:
  // dynamic, 0 and 3 all pass. The tensors and the memref that are refused depart from that in one
  // respect each: no rank, rank 2, i64 elements, or a memref instead of a tensor.
  const Case cases[] = {
      {RankedTensorType::get({D}, index), true},
      {RankedTensorType::get({0}, index), true},
      {RankedTensorType::get({3}, index), true},
      {UnrankedTensorType::get(index), false},
      {RankedTensorType::get({2, 3}, index), false},
      {RankedTensorType::get({3}, b.getI64Type()), false},
      {MemRefType::get({3}, index), false},
      {ShapeType::get(&context), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isExtentTensorType(c.type), c.extentTensor);
  // The number becomes the single extent of the type, so 3 gives tensor<3xindex>, and the dynamic
  // marker gives tensor<?xindex>.
  EXPECT_EQ(getExtentTensorType(&context, 3), RankedTensorType::get({3}, index));
  EXPECT_EQ(getExtentTensorType(&context, D), RankedTensorType::get({D}, index));
}

TEST(ShapeTypes, ErrorCarryingTypes) {
  NORQContext context;
  context.getOrLoadDialect<ShapeDialect>();
  Builder b(&context);
  // With no types there is nothing that could carry an error, so the answer for an empty range is
  // false.
  EXPECT_FALSE(canHoldErrorValues(TypeRange()));
  Type noErrors[] = {b.getIndexType(), WitnessType::get(&context),
                     getExtentTensorType(&context, ShapedType::kDynamic)};
  EXPECT_FALSE(canHoldErrorValues(ArrayRef<Type>(noErrors)));
  // One type that can hold errors is enough for the whole range, here the value shape in second
  // place.
  Type withError[] = {RankedTensorType::get({2}, b.getF32Type()), ValueShapeType::get(&context)};
  EXPECT_TRUE(canHoldErrorValues(ArrayRef<Type>(withError)));
}

/// Runs one check on an unregistered "shape.check" operation and returns its message.
class SharedChecks : public ::testing::Test {
protected:
  // The dialect is loaded before the operation is made in its namespace. The operation has no
  // operands, results or regions; the checks receive the type, region or attribute as an argument
  // and use the operation to report on.
  SharedChecks() : builder(&context) {
    context.getOrLoadDialect<ShapeDialect>();
    OperationState state(builder.getUnknownLoc(), "shape.check");
    op = Operation::create(state);
  }
  // The operation is in no block, so the fixture owns it. This body runs before the members are
  // destroyed, while the context is still alive.
  ~SharedChecks() override { op->destroy(); }
  // Returns an empty string when the check succeeds silently, and the text of the first diagnostic
  // when it fails with one. A failure that reports nothing gets a placeholder text, so that it
  // cannot pass for success in a comparison with "".
  template <typename Fn> std::string message(Fn &&check) {
    // Must exist before the check runs, or the diagnostics would not be caught.
    CapturedDiagnostics captured(&context);
    LogicalResult result = check();
    if (captured.get().empty())
      return succeeded(result) ? "" : "<failure without a message>";
    // A check that reports something and still returns success is an error in itself.
    EXPECT_TRUE(failed(result));
    return captured.get().front().str();
  }
  // Declared ahead of the builder, which is constructed from its address, and so also destroyed
  // after it.
  NORQContext context;
  Builder builder;
  Operation *op;
  // Operations that supply operand values. The destructor leaves them alone, so a test that fills
  // this list has to destroy them, after their users.
  std::vector<Operation *> defs;
};

TEST_F(SharedChecks, TypeChecksReportKindIndexTextAndType) {
  Type f32 = builder.getF32Type();
  Type index = builder.getIndexType();
  // Takes a whole shape, not an extent count, so that tensors of index with the wrong rank can be
  // built too.
  auto extents = [&](std::vector<int64_t> shape) { return RankedTensorType::get(shape, index); };
  // The kind and the number are printed as passed in: "operand" and 1 become "operand #1". The
  // check does not look for such an operand on the operation, which has none.
  EXPECT_EQ(message([&] { return __norq_vyr_local_type_constraint_ShapeOps1(op, f32, "operand", 1); }),
            "'shape.check' op operand #1 must be size or index, but got f32");
  EXPECT_EQ(message([&] { return __norq_vyr_local_type_constraint_ShapeOps5(op, index, "result", 0); }),
            "'shape.check' op result #0 must be , but got index");
  EXPECT_EQ(message([&] {
              return __norq_vyr_local_type_constraint_ShapeOps2(op, extents({2, 2}), "operand", 2);
            }),
            "'shape.check' op operand #2 must be variadic of shape or extent tensor, but got "
            "tensor<2x2xindex>");
  EXPECT_EQ(message([&] {
              return __norq_vyr_local_type_constraint_ShapeOps2(
                  op, UnrankedTensorType::get(index), "operand", 0);
            }),
            "'shape.check' op operand #0 must be variadic of shape or extent tensor, but got "
            "tensor<*xindex>");
  // A dynamic extent passes, while rank 2 and no rank at all failed above: the rank has to be
  // known, the extent does not.
  EXPECT_EQ(message([&] {
              return __norq_vyr_local_type_constraint_ShapeOps2(
                  op, extents({ShapedType::kDynamic}), "operand", 0);
            }),
            "");
  EXPECT_EQ(message([&] {
              return __norq_vyr_local_type_constraint_ShapeOps6(
                  op, TokenType::get(&context), "operand", 1);
            }),
            "'shape.check' op operand #1 must be variadic of any non-token type, but got token");
  EXPECT_EQ(message([&] { return __norq_vyr_local_type_constraint_ShapeOps16(op, index, "operand", 0); }),
            "'shape.check' op operand #0 must be shaped of any non-token type values or , but "
            "got index");
  // The value shape is accepted although it is not a tensor, whereas the plain index type above is
  // refused.
  EXPECT_EQ(message([&] {
              return __norq_vyr_local_type_constraint_ShapeOps16(op, ValueShapeType::get(&context),
                                                                 "operand", 0);
            }),
            "");
}

TEST_F(SharedChecks, RegionCheckNamesTheRegion) {
  // Has no blocks, which breaks the requirement of exactly one.
  Region empty;
  EXPECT_EQ(message([&] {
              return __norq_vyr_local_region_constraint_ShapeOps1(op, empty, "doRegion", 0);
            }),
            "'shape.check' op region #0 ('doRegion') failed to verify constraint: region with 1 "
            "blocks");
  // With an empty name the message leaves out the quoted part in parentheses altogether and keeps
  // just the number.
  EXPECT_EQ(message([&] { return __norq_vyr_local_region_constraint_ShapeOps1(op, empty, "", 2); }),
            "'shape.check' op region #2 failed to verify constraint: region with 1 blocks");
}

TEST_F(SharedChecks, AttributeChecksInBothForms) {
  // An integer attribute of type i64 is wrong for both checks below: it is no string, and as an
  // integer it does not have index type.
  Attribute i64 = builder.getI64IntegerAttr(7);
  EXPECT_EQ(message([&] { return __norq_vyr_local_attr_constraint_ShapeOps1(op, i64, "error"); }),
            "'shape.check' op attribute 'error' failed to satisfy constraint: string attribute");
  // A null attribute means that it is absent, and the check lets it pass. Code that needs the
  // attribute to be present has to test for that separately.
  EXPECT_EQ(message([&] { return __norq_vyr_local_attr_constraint_ShapeOps1(op, Attribute(), "error"); }),
            "");
  EXPECT_EQ(message([&] { return __norq_vyr_local_attr_constraint_ShapeOps3(op, i64, "value"); }),
            "'shape.check' op attribute 'value' failed to satisfy constraint: index attribute");
  // The container is of the right kind but its element is not a dictionary, so the check has to
  // look inside the array.
  Attribute arrayWithString = builder.getArrayAttr({builder.getStringAttr("x")});
  EXPECT_EQ(message([&] {
              // This form has no operation to report on. The caller's function starts the
              // diagnostic, so the message begins with "prefix: " instead of the operation's name.
              return __norq_vyr_local_attr_constraint_ShapeOps6(arrayWithString, "arg_attrs", [&] {
                return emitError(builder.getUnknownLoc()) << "prefix: ";
              });
            }),
            "prefix: attribute 'arg_attrs' failed to satisfy constraint: Array of dictionary "
            "attributes");
  // An empty array has no element that could be wrong, so it passes.
  EXPECT_EQ(message([&] {
              return __norq_vyr_local_attr_constraint_ShapeOps6(op, builder.getArrayAttr({}),
                                                                "arg_attrs");
            }),
            "");
}

TEST_F(SharedChecks, ErrorPropagationLooksAtOperandsAndResultZero) {
  // Operands have to be values, so for each wanted type a "shape.def" operation with one result of
  // that type is created and kept in `defs`. The operation returned is in no block and belongs to
  // the caller.
  auto make = [&](ArrayRef<Type> operandTypes, Type result) {
    OperationState state(builder.getUnknownLoc(), "shape.propagate");
    for (Type type : operandTypes) {
      OperationState def(builder.getUnknownLoc(), "shape.def");
      def.addTypes(type);
      defs.push_back(Operation::create(def));
      state.addOperands(defs.back()->getResult(0));
    }
    state.addTypes(result);
    return Operation::create(state);
  };
  Type size = SizeType::get(&context), index = builder.getIndexType();
  // A size can hold an error but an index cannot, so the one size operand is enough to make the
  // index result wrong.
  Operation *mixed = make({size, index}, index);
  EXPECT_EQ(message([&] { return verifySizeOrIndexOp(mixed); }),
            "'shape.propagate' op if at least one of the operands can hold error values then "
            "the result must be of type `size` to propagate them");
  // The rule works in one direction: operands without errors may still give a result that could
  // hold one.
  Operation *plain = make({index, index}, size);
  EXPECT_EQ(message([&] { return verifySizeOrIndexOp(plain); }), "");
  Operation *shapeOf = make({ValueShapeType::get(&context)}, getExtentTensorType(&context, 2));
  EXPECT_EQ(message([&] { return verifyShapeOrExtentTensorOp(shapeOf); }),
            "'shape.propagate' op if at least one of the operands can hold error values then "
            "the result must be of type `shape` to propagate them");
  // Users go first, because their operands still refer to results of the operations in `defs`.
  for (Operation *user : {mixed, plain, shapeOf})
    user->destroy();
  for (Operation *def : defs)
    def->destroy();
}

} // namespace
