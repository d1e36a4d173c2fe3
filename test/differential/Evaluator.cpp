// The evaluator of the differential test; see Evaluator.h.
#include "Evaluator.h"

#include "norq/IR/BuiltinAttributes.h"
#include "norq/IR/BuiltinTypes.h"
#include "norq/IR/Operation.h"
#include "norq/IR/Region.h"
#include "shape/ShapeTypes.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace norq::difftest {
namespace {

using Kind = EvalValue::Kind;

EvalValue shapeValue(std::vector<int64_t> extents) {
  EvalValue v;
  v.kind = Kind::Shape;
  v.extents = std::move(extents);
  return v;
}
EvalValue numberValue(Kind kind, int64_t number) {
  EvalValue v;
  v.kind = kind;
  v.number = number;
  return v;
}
EvalValue witnessValue(bool passing) {
  EvalValue v;
  v.kind = Kind::Witness;
  v.passing = passing;
  return v;
}

/// Whether values of `type` can be error values (otherwise an error makes them unknown).
bool holdsErrors(Type type) { return isa<shape::ShapeType>(type) || isa<shape::SizeType>(type); }

/// The error value of `type`, or unknown for a type that cannot hold one.
EvalValue errorOf(Type type) {
  EvalValue v;
  if (isa<shape::ShapeType>(type))
    v.kind = Kind::Shape;
  else if (isa<shape::SizeType>(type))
    v.kind = Kind::Size;
  else
    return v;
  v.error = true;
  return v;
}

EvalValue numberAs(Type type, int64_t number) {
  return numberValue(isa<shape::SizeType>(type) ? Kind::Size : Kind::Int, number);
}

/// The numpy-style broadcast of `shapes`: extents aligned at the end, each pair equal or one
/// of them 1.
bool broadcast(const std::vector<std::vector<int64_t>> &shapes, std::vector<int64_t> &result) {
  size_t rank = 0;
  for (const auto &s : shapes)
    rank = std::max(rank, s.size());
  result.assign(rank, 1);
  for (const auto &s : shapes)
    for (size_t i = 0; i < s.size(); ++i) {
      int64_t &slot = result[rank - s.size() + i];
      int64_t extent = s[i];
      if (slot == 1)
        slot = extent;
      else if (extent != 1 && extent != slot)
        return false;
    }
  return true;
}

std::vector<int64_t> elementsOf(Attribute attr) {
  std::vector<int64_t> extents;
  if (auto dense = dyn_cast_or_null<DenseIntElementsAttr>(attr))
    for (int64_t i = 0, e = dense.getNumElements(); i < e; ++i)
      extents.push_back(dense.getElementAsInt(i));
  return extents;
}

/// Whether `type` is an extent tensor of no elements: tensor<0xindex>.
bool isEmptyExtentTensor(Type type) {
  auto tensor = dyn_cast<RankedTensorType>(type);
  return tensor && tensor.getRank() == 1 && tensor.getElementType().isIndex() &&
         tensor.getDimSize(0) == 0;
}

class Evaluator {
public:
  Evaluator(Operation *func, const std::vector<EvalValue> &arguments, bool absorbPoison)
      : func(func), arguments(arguments), absorbPoison(absorbPoison) {}

  Outcome run() {
    Block &entry = func->getRegion(0).front();
    Operation *ret = entry.getTerminator();
    for (Value operand : ret->getOperands()) {
      EvalValue v = eval(operand);
      if (v.kind == Kind::Witness && !v.passing)
        failed = true;
      if (!v.isKnown() && isa<shape::WitnessType>(operand.getType()))
        undecided = true;
      outcome.results.push_back(v);
    }
    outcome.status = failed      ? Outcome::Status::Fail
                     : undecided ? Outcome::Status::Undecided
                                 : Outcome::Status::Values;
    return std::move(outcome);
  }

  /// Whether some operation of the function, computed whatever the witnesses, gives a value
  /// that its static type does not hold (a cast of an extent tensor to another length). What
  /// the types say then is not true, and canonicalization may act on either.
  bool liesAboutTypes() {
    speculative = true;
    func->walk([&](Operation *op) {
      if (op == func)
        return;
      // A reduction's body is computed by the reduction, on each extent.
      for (Operation *parent = op->getParentOp(); parent && parent != func;
           parent = parent->getParentOp())
        if (parent->getName().getStringRef() == "shape.reduce")
          return;
      for (Value result : op->getResults())
        (void)eval(result);
    });
    return typeLie;
  }

private:
  /// A shape as a value of `type`: an extent tensor of static length holds only shapes of that
  /// rank; anything else is outside what the operation defines, and the type does not tell the
  /// truth about the value.
  EvalValue shapeAs(Type type, std::vector<int64_t> extents) {
    if (auto tensor = dyn_cast<RankedTensorType>(type))
      if (tensor.getRank() == 1 && !ShapedType::isDynamic(tensor.getDimSize(0)) &&
          tensor.getDimSize(0) != int64_t(extents.size())) {
        typeLie = true;
        return EvalValue::unknown();
      }
    return shapeValue(std::move(extents));
  }

  EvalValue eval(Value value) {
    auto found = memo.find(value.getAsOpaquePointer());
    if (found != memo.end())
      return found->second;
    EvalValue result;
    if (!speculative && isEmptyExtentTensor(value.getType()) && !isPoison(value)) {
      // An extent tensor without elements holds the empty shape, whatever made it.
      result = shapeValue({});
    } else if (auto arg = dyn_cast<BlockArgument>(value)) {
      if (arg.getOwner() == &func->getRegion(0).front() && constantOnly)
        dynamic = true;
      else if (arg.getOwner() == &func->getRegion(0).front() &&
               arg.getArgNumber() < arguments.size())
        result = arguments[arg.getArgNumber()];
      else
        unsupportedOp("block argument of a nested block");
    } else {
      Operation *op = value.getDefiningOp();
      result = evalResult(op, cast<OpResult>(value).getResultNumber());
    }
    memo[value.getAsOpaquePointer()] = result;
    return result;
  }

  /// Whether `value` is the empty shape whatever the arguments are (its type holds no
  /// extents, or it is computed from constants alone), which broadcasts with every shape.
  /// Whether `value` is computed from constants alone, without the arguments or a region.
  std::optional<EvalValue> constantValue(Value value) {
    if (constantOnly)
      return std::nullopt;
    Evaluator constant(func, arguments, absorbPoison);
    constant.constantOnly = true;
    EvalValue v = constant.eval(value);
    if (constant.dynamic)
      return std::nullopt;
    return v;
  }

  bool passesAlways(Value witness) {
    std::optional<EvalValue> v = constantValue(witness);
    return v && v->kind == Kind::Witness && v->passing;
  }

  bool isEmptyShape(Value value) {
    if (isEmptyExtentTensor(value.getType()))
      return true;
    // A cast or conversion of an extent tensor that holds no extents.
    for (Operation *def = value.getDefiningOp();
         def && def->getNumOperands() == 1 &&
         (def->getName().getStringRef() == "tensor.cast" ||
          def->getName().getStringRef() == "shape.to_extent_tensor" ||
          def->getName().getStringRef() == "shape.from_extent_tensor");
         def = def->getOperand(0).getDefiningOp())
      if (isEmptyExtentTensor(def->getOperand(0).getType()))
        return true;
    std::optional<EvalValue> v = constantValue(value);
    return v && v->kind == Kind::Shape && !v->error && v->extents.empty();
  }

  /// The value whose shape `value` is, seen through operations that give back the shape of
  /// their one distinct operand (a broadcast of one shape with itself and empty shapes, a
  /// maximum of a shape and itself, conversions and casts).
  Value representative(Value value) {
    for (;;) {
      Operation *def = value.getDefiningOp();
      if (!def || def->getNumOperands() == 0)
        return value;
      StringRef name = def->getName().getStringRef();
      if (name == "shape.assuming") {
        // Under a witness that passes whatever the arguments are, a result is what the body
        // yields.
        if (!passesAlways(def->getOperand(0)))
          return value;
        value = def->getRegion(0).front().getTerminator()->getOperand(
            cast<OpResult>(value).getResultNumber());
        continue;
      }
      if (name != "shape.broadcast" && name != "shape.max" && name != "shape.min" &&
          name != "shape.to_extent_tensor" && name != "shape.from_extent_tensor" &&
          name != "tensor.cast")
        return value;
      Value only;
      for (Value operand : def->getOperands()) {
        if (name == "shape.broadcast" && isEmptyShape(operand))
          continue;
        Value seen = representative(operand);
        if (only && seen != only)
          return value;
        only = seen;
      }
      if (!only)
        return value;
      value = only;
    }
  }

  /// The number of extents of `value` when its type, or the type of the value whose shape it
  /// is, fixes it.
  std::optional<int64_t> staticLength(Value value) {
    for (Value seen : {value, representative(value)})
      if (auto tensor = dyn_cast<RankedTensorType>(seen.getType()))
        if (tensor.getRank() == 1 && tensor.getElementType().isIndex() && !tensor.isDynamicDim(0))
          return tensor.getDimSize(0);
    value = representative(value);
    Operation *def = value.getDefiningOp();
    if (!def)
      return std::nullopt;
    StringRef name = def->getName().getStringRef();
    if (name == "shape.shape_of")
      if (auto source = dyn_cast<RankedTensorType>(def->getOperand(0).getType()))
        return source.getRank();
    // A broadcast is as long as its longest operand, a concatenation as both together (when
    // the result is an extent tensor; a shape may be an error instead).
    if ((name == "shape.broadcast" || name == "shape.concat") &&
        isa<RankedTensorType>(value.getType())) {
      int64_t length = 0;
      for (Value operand : def->getOperands()) {
        std::optional<int64_t> part = staticLength(operand);
        if (!part)
          return std::nullopt;
        length = name == "shape.concat" ? length + *part : std::max(length, *part);
      }
      return length;
    }
    return std::nullopt;
  }

  static bool readsOperandsItself(StringRef name) {
    return name == "shape.rank" || name == "tensor.extract" || name == "shape.shape_of" ||
           name == "shape.dim" || name == "tensor.dim" || name == "shape.max" ||
           name == "shape.min" || name == "shape.cstr_broadcastable" ||
           name == "shape.is_broadcastable" || name == "shape.cstr_eq" || name == "shape.shape_eq";
  }

  bool anyPoisonOperand(Operation *op) {
    for (Value v : op->getOperands())
      if (isPoison(v))
        return true;
    return false;
  }

  /// Whether `value` is poison whatever the arguments are: a poison operation, an operation
  /// that has a poison operand, or the result of an assuming region that yields poison (in
  /// every run that does not fail there).
  bool isPoison(Value value) {
    Operation *def = value.getDefiningOp();
    if (!def)
      return false;
    if (def->getName().getStringRef() == "shape.reduce")
      return false;
    if (def->getName().getStringRef() == "shape.assuming")
      return isPoison(def->getRegion(0).front().getTerminator()->getOperand(
          cast<OpResult>(value).getResultNumber()));
    auto found = poison.find(def);
    if (found != poison.end())
      return found->second;
    bool result = def->getName().getStringRef() == "ub.poison" || anyPoisonOperand(def);
    poison[def] = result;
    return result;
  }

  void unsupportedOp(StringRef what) {
    if (outcome.unsupported.empty())
      outcome.unsupported = what.str();
  }

  /// Enters the region of an assuming operation, once: false when its witness fails or is
  /// unknown (the run then fails or is undecided).
  bool enter(Operation *assuming) {
    auto found = entered.find(assuming);
    if (found != entered.end())
      return found->second;
    if (speculative)
      return entered[assuming] = true;
    EvalValue witness = eval(assuming->getOperand(0));
    if (constantOnly && (dynamic || !witness.isKnown() || !witness.passing)) {
      dynamic = true;
      return false;
    }
    bool ok = witness.isKnown() && witness.passing;
    if (!witness.isKnown())
      undecided = true;
    else if (!witness.passing)
      failed = true;
    entered[assuming] = ok;
    return ok;
  }

  EvalValue evalResult(Operation *op, unsigned index) {
    StringRef name = op->getName().getStringRef();
    Type type = op->getResult(index).getType();
    auto operand = [&](unsigned i) { return eval(op->getOperand(i)); };

    if (name == "shape.assuming") {
      if (!enter(op))
        return EvalValue::unknown();
      return eval(op->getRegion(0).front().getTerminator()->getOperand(index));
    }
    if (name == "shape.reduce")
      return reduce(op, index);
    // A poison operand makes the result unknown whatever the other operands are, and then
    // they need not be computed (but may be).
    if (absorbPoison && anyPoisonOperand(op))
      return EvalValue::unknown();
    // Otherwise every operand is needed, whatever the first ones are, except where the
    // meaning of the operation does not depend on an operand's value (those below look at
    // their operands themselves).
    if (!readsOperandsItself(name))
      for (Value v : op->getOperands())
        (void)eval(v);
    if (name == "shape.const_shape")
      return shapeAs(type, elementsOf(op->getAttr("shape")));
    if (name == "shape.const_size")
      return numberValue(Kind::Size, cast<IntegerAttr>(op->getAttr("value")).getInt());
    if (name == "shape.const_witness")
      return witnessValue(cast<BoolAttr>(op->getAttr("passing")).getValue());
    if (name == "arith.constant") {
      Attribute attr = op->getAttr("value");
      if (isa<DenseIntElementsAttr>(attr))
        return shapeAs(type, elementsOf(attr));
      auto integer = cast<IntegerAttr>(attr);
      return numberValue(Kind::Int, integer.getType().isIndex() ? integer.getInt()
                                                                : !integer.getValue().isZero());
    }
    if (name == "ub.poison")
      return EvalValue::unknown();
    if (name == "shape.shape_of")
      return shapeOf(op, type);
    if (name == "shape.broadcast")
      return broadcastOp(op, type);
    if (name == "shape.concat")
      return concat(op, type);
    if (name == "shape.split_at")
      return splitAt(op, index, type);
    if (name == "shape.from_extents") {
      std::vector<int64_t> extents;
      for (Value v : op->getOperands()) {
        EvalValue e = eval(v);
        if (!e.isKnown())
          return EvalValue::unknown();
        if (e.error)
          return errorOf(type);
        if (e.number < 0)
          return EvalValue::unknown();
        extents.push_back(e.number);
      }
      return shapeValue(extents);
    }
    if (name == "shape.from_extent_tensor" || name == "shape.to_extent_tensor" ||
        name == "tensor.cast") {
      EvalValue source = operand(0);
      if (!source.isKnown() || (source.error && !holdsErrors(type)))
        return EvalValue::unknown();
      if (source.kind == Kind::Tensor) {
        auto target = dyn_cast<RankedTensorType>(type);
        if (!target || target.getRank() != int64_t(source.extents.size()))
          return EvalValue::unknown();
        for (size_t i = 0; i < source.extents.size(); ++i)
          if (!target.isDynamicDim(unsigned(i)) &&
              target.getDimSize(unsigned(i)) != source.extents[i]) {
            typeLie = true;
            return EvalValue::unknown();
          }
        return source;
      }
      return source.error ? source : shapeAs(type, source.extents);
    }
    if (name == "shape.index_to_size" || name == "shape.size_to_index" ||
        name == "arith.index_cast") {
      EvalValue source = operand(0);
      if (!source.isKnown() || (source.error && !holdsErrors(type)))
        return EvalValue::unknown();
      return source.error ? source : numberAs(type, source.number);
    }
    if (name == "shape.add" || name == "shape.mul" || name == "shape.div")
      return arithmetic(op, name, type);
    if (name == "shape.max" || name == "shape.min") {
      EvalValue lhs = operand(0), rhs = operand(1);
      if (op->getOperand(0) == op->getOperand(1))
        return lhs;
      if (!lhs.isKnown() || !rhs.isKnown() || lhs.kind != Kind::Size || rhs.kind != Kind::Size)
        return EvalValue::unknown();
      if (lhs.error || rhs.error)
        return errorOf(type);
      return numberAs(type, name == "shape.max" ? std::max(lhs.number, rhs.number)
                                                : std::min(lhs.number, rhs.number));
    }
    if (name == "shape.get_extent") {
      EvalValue shape, dim, early;
      if (!bothOperands(op, type, shape, dim, early))
        return early;
      if (dim.number < 0 || dim.number >= int64_t(shape.extents.size()))
        return errorOf(type);
      return numberAs(type, shape.extents[size_t(dim.number)]);
    }
    if (name == "shape.dim" || name == "tensor.dim")
      return dimOp(op, type);
    if (name == "shape.rank") {
      if (std::optional<int64_t> length = staticLength(op->getOperand(0)))
        return numberAs(type, *length);
    }
    if (name == "shape.rank" || name == "shape.num_elements") {
      EvalValue shape = operand(0);
      if (!shape.isKnown())
        return EvalValue::unknown();
      if (shape.error)
        return errorOf(type);
      if (name == "shape.rank")
        return numberAs(type, int64_t(shape.extents.size()));
      int64_t product = 1;
      for (int64_t e : shape.extents)
        if (__builtin_mul_overflow(product, e, &product))
          return EvalValue::unknown();
      return numberAs(type, product);
    }
    if (name == "shape.cstr_broadcastable" || name == "shape.is_broadcastable" ||
        name == "shape.cstr_eq" || name == "shape.shape_eq")
      return shapePredicate(op, name, type);
    if (name == "shape.cstr_require") {
      EvalValue predicate = operand(0);
      return predicate.isKnown() ? witnessValue(predicate.number != 0) : EvalValue::unknown();
    }
    if (name == "shape.assuming_all") {
      bool passing = true;
      for (Value v : op->getOperands()) {
        EvalValue w = eval(v);
        if (!w.isKnown())
          return EvalValue::unknown();
        passing = passing && w.passing;
      }
      return witnessValue(passing);
    }
    if (name == "tensor.extract") {
      EvalValue position = operand(1);
      std::optional<int64_t> length = staticLength(op->getOperand(0));
      if (position.isKnown() && length && (position.number < 0 || position.number >= *length))
        return EvalValue::unknown();
      EvalValue tensor = operand(0);
      if (!tensor.isKnown() || !position.isKnown() || position.number < 0 ||
          position.number >= int64_t(tensor.extents.size()))
        return EvalValue::unknown();
      return numberValue(Kind::Int, tensor.extents[size_t(position.number)]);
    }
    unsupportedOp(name);
    return EvalValue::unknown();
  }

  /// The values a reduction carries after its body has run once for each extent, in order,
  /// each time on the position, the extent and the values so far. The body's own values are
  /// computed afresh on every round.
  EvalValue reduce(Operation *op, unsigned index) {
    auto found = reduced.find(op);
    if (found != reduced.end())
      return found->second[index];
    std::vector<EvalValue> carried;
    for (Value v : op->getOperands().drop_front())
      carried.push_back(eval(v));
    EvalValue shape = eval(op->getOperand(0));
    Block &body = op->getRegion(0).front();
    if (!shape.isKnown() || shape.error) {
      carried.assign(carried.size(), EvalValue::unknown());
    } else {
      std::vector<Operation *> inner;
      op->walk([&](Operation *nested) {
        if (nested != op)
          inner.push_back(nested);
      });
      Operation *yield = body.getTerminator();
      for (size_t i = 0; i < shape.extents.size(); ++i) {
        for (Operation *nested : inner) {
          for (Value result : nested->getResults())
            memo.erase(result.getAsOpaquePointer());
          for (Region &region : nested->getRegions())
            for (Block &block : region)
              for (BlockArgument arg : block.getArguments())
                memo.erase(arg.getAsOpaquePointer());
          entered.erase(nested);
          reduced.erase(nested);
        }
        memo[body.getArgument(0).getAsOpaquePointer()] = numberValue(Kind::Int, int64_t(i));
        memo[body.getArgument(1).getAsOpaquePointer()] =
            numberAs(body.getArgument(1).getType(), shape.extents[i]);
        for (size_t k = 0; k < carried.size(); ++k)
          memo[body.getArgument(unsigned(k + 2)).getAsOpaquePointer()] = carried[k];
        std::vector<EvalValue> next;
        for (Value v : yield->getOperands())
          next.push_back(eval(v));
        carried = std::move(next);
      }
    }
    reduced[op] = carried;
    return carried[index];
  }

  /// The shape of a tensor; of a tensor whose type fixes every extent without looking at it.
  EvalValue shapeOf(Operation *op, Type type) {
    Value source = op->getOperand(0);
    if (auto ranked = dyn_cast<RankedTensorType>(source.getType())) {
      ArrayRef<int64_t> dims = ranked.getShape();
      if (std::none_of(dims.begin(), dims.end(), ShapedType::isDynamic))
        return shapeAs(type, std::vector<int64_t>(dims.begin(), dims.end()));
    }
    EvalValue value = eval(source);
    if (!value.isKnown())
      return EvalValue::unknown();
    if (value.kind == Kind::Tensor)
      return shapeAs(type, value.extents);
    if (value.kind == Kind::Shape && !value.error)
      return shapeAs(type, {int64_t(value.extents.size())});
    return EvalValue::unknown();
  }

  EvalValue broadcastOp(Operation *op, Type type) {
    std::vector<std::vector<int64_t>> shapes;
    bool anyError = false;
    for (Value v : op->getOperands()) {
      EvalValue s = eval(v);
      if (!s.isKnown())
        return EvalValue::unknown();
      anyError = anyError || s.error;
      shapes.push_back(s.extents);
    }
    std::vector<int64_t> result;
    if (anyError || !broadcast(shapes, result))
      return errorOf(type);
    return shapeAs(type, result);
  }

  /// The two operands of `op`; false, with the result in `early`, when one is unknown (the
  /// result is too) or an error (the result is the error of `type`).
  bool bothOperands(Operation *op, Type type, EvalValue &lhs, EvalValue &rhs, EvalValue &early) {
    lhs = eval(op->getOperand(0));
    rhs = eval(op->getOperand(1));
    if (!lhs.isKnown() || !rhs.isKnown())
      early = EvalValue::unknown();
    else if (lhs.error || rhs.error)
      early = errorOf(type);
    else
      return true;
    return false;
  }

  EvalValue concat(Operation *op, Type type) {
    EvalValue lhs, rhs, early;
    if (!bothOperands(op, type, lhs, rhs, early))
      return early;
    std::vector<int64_t> extents = lhs.extents;
    extents.insert(extents.end(), rhs.extents.begin(), rhs.extents.end());
    return shapeAs(type, extents);
  }

  /// Splits at k: the first k extents and the rest; a negative k counts from the end.
  EvalValue splitAt(Operation *op, unsigned index, Type type) {
    EvalValue shape, point, early;
    if (!bothOperands(op, type, shape, point, early))
      return early;
    int64_t rank = int64_t(shape.extents.size()), k = point.number;
    if (k < 0)
      k += rank;
    if (k < 0 || k > rank)
      return errorOf(type);
    auto begin = shape.extents.begin();
    if (index == 0)
      return shapeAs(type, std::vector<int64_t>(begin, begin + k));
    return shapeAs(type, std::vector<int64_t>(begin + k, shape.extents.end()));
  }

  EvalValue arithmetic(Operation *op, StringRef name, Type type) {
    EvalValue lhs, rhs, early;
    if (!bothOperands(op, type, lhs, rhs, early))
      return early;
    int64_t result;
    if (name == "shape.add") {
      if (__builtin_add_overflow(lhs.number, rhs.number, &result))
        return EvalValue::unknown();
    } else if (name == "shape.mul") {
      if (__builtin_mul_overflow(lhs.number, rhs.number, &result))
        return EvalValue::unknown();
    } else {
      if (rhs.number == 0)
        return errorOf(type);
      if (lhs.number == INT64_MIN && rhs.number == -1)
        return EvalValue::unknown();
      // Division rounds towards minus infinity.
      result = lhs.number / rhs.number;
      if (lhs.number % rhs.number != 0 && ((lhs.number < 0) != (rhs.number < 0)))
        --result;
    }
    return numberAs(type, result);
  }

  /// One dimension of a tensor; a dimension that the tensor's type fixes is read from the
  /// type, without looking at the tensor.
  EvalValue dimOp(Operation *op, Type type) {
    EvalValue dim = eval(op->getOperand(1));
    if (!dim.isKnown() || dim.error) {
      (void)eval(op->getOperand(0));
      return EvalValue::unknown();
    }
    auto outOfRange = [&] {
      return op->getName().getStringRef() == "shape.dim" ? errorOf(type) : EvalValue::unknown();
    };
    if (auto ranked = dyn_cast<RankedTensorType>(op->getOperand(0).getType())) {
      if (dim.number < 0 || dim.number >= ranked.getRank())
        return outOfRange();
      if (!ranked.isDynamicDim(unsigned(dim.number)))
        return numberAs(type, ranked.getDimSize(unsigned(dim.number)));
    }
    EvalValue tensor = eval(op->getOperand(0));
    if (!tensor.isKnown() || tensor.error)
      return EvalValue::unknown();
    // An extent tensor holds its extents; its one dimension is their number.
    std::vector<int64_t> dims = tensor.kind == Kind::Tensor
                                    ? tensor.extents
                                    : std::vector<int64_t>{int64_t(tensor.extents.size())};
    if (dim.number < 0 || dim.number >= int64_t(dims.size()))
      return outOfRange();
    return numberAs(type, dims[size_t(dim.number)]);
  }

  /// Broadcastability and equality of shapes, as a witness or an i1. One shape (the same value
  /// named twice counts once, an empty constant shape broadcasts with anything) is
  /// broadcastable and equal to itself whatever it is.
  EvalValue shapePredicate(Operation *op, StringRef name, Type type) {
    bool equality = name == "shape.cstr_eq" || name == "shape.shape_eq";
    std::vector<Value> distinct;
    std::vector<std::pair<const void *, bool>> seen;
    for (Value v : op->getOperands()) {
      if (!equality && isEmptyShape(v))
        continue;
      v = representative(v);
      // The shapes of one value, taken twice, are one shape.
      std::pair<const void *, bool> key{v.getAsOpaquePointer(), false};
      if (Operation *def = v.getDefiningOp())
        if (def->getName().getStringRef() == "shape.shape_of")
          key = {def->getOperand(0).getAsOpaquePointer(), true};
      if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
        seen.push_back(key);
        distinct.push_back(v);
      }
    }
    bool holds = true;
    if (distinct.size() > 1) {
      std::vector<EvalValue> values;
      for (Value v : distinct)
        values.push_back(eval(v));
      std::vector<std::vector<int64_t>> shapes;
      for (const EvalValue &s : values) {
        if (!s.isKnown() || s.error)
          return EvalValue::unknown();
        shapes.push_back(s.extents);
      }
      if (equality) {
        holds = std::all_of(shapes.begin(), shapes.end(),
                            [&](const std::vector<int64_t> &s) { return s == shapes[0]; });
      } else {
        std::vector<int64_t> ignored;
        holds = broadcast(shapes, ignored);
      }
    }
    if (isa<shape::WitnessType>(type))
      return witnessValue(holds);
    return numberValue(Kind::Int, holds);
  }

  Operation *func;
  const std::vector<EvalValue> &arguments;
  bool absorbPoison;
  std::unordered_map<const void *, EvalValue> memo;
  std::unordered_map<Operation *, bool> entered, poison;
  std::unordered_map<Operation *, std::vector<EvalValue>> reduced;
  bool failed = false, undecided = false;
  /// Evaluating without the arguments (to find what is constant), and whether that met an
  /// argument or a region.
  bool constantOnly = false, dynamic = false;
  /// Entering every region whatever its witness, and whether a type did not hold its value.
  bool speculative = false, typeLie = false;
  Outcome outcome;
};

std::vector<int64_t> randomExtents(Random &random, int64_t length) {
  static const int64_t extents[] = {1, 1, 2, 2, 3, 3, 0, 4};
  std::vector<int64_t> result;
  for (int64_t i = 0; i < length; ++i)
    result.push_back(extents[random.range(0, 7)]);
  return result;
}

} // namespace

bool EvalValue::operator==(const EvalValue &other) const {
  if (kind != other.kind || error != other.error)
    return false;
  switch (kind) {
  case Kind::Unknown:
    return true;
  case Kind::Shape:
  case Kind::Tensor:
    return error || extents == other.extents;
  case Kind::Size:
    return error || number == other.number;
  case Kind::Int:
    return number == other.number;
  case Kind::Witness:
    return passing == other.passing;
  }
  return false;
}

std::string EvalValue::str() const {
  auto list = [&] {
    std::string text = "[";
    for (size_t i = 0; i < extents.size(); ++i)
      text += (i ? ", " : "") + std::to_string(extents[i]);
    return text + "]";
  };
  switch (kind) {
  case Kind::Unknown:
    return "unknown";
  case Kind::Shape:
    return error ? "shape error" : "shape " + list();
  case Kind::Size:
    return error ? "size error" : "size " + std::to_string(number);
  case Kind::Int:
    return std::to_string(number);
  case Kind::Witness:
    return passing ? "witness passing" : "witness failing";
  case Kind::Tensor:
    return "tensor of shape " + list();
  }
  return "";
}

std::string Outcome::str() const {
  if (status == Status::Fail)
    return "fails";
  std::string text = status == Status::Undecided ? "undecided:" : "returns";
  for (size_t i = 0; i < results.size(); ++i)
    text += (i ? ", " : " ") + results[i].str();
  return text;
}

bool liesAboutTypes(Operation *func, const std::vector<EvalValue> &arguments) {
  return Evaluator(func, arguments, /*absorbPoison=*/false).liesAboutTypes();
}

Outcome evaluate(Operation *func, const std::vector<EvalValue> &arguments, bool absorbPoison) {
  return Evaluator(func, arguments, absorbPoison).run();
}

EvalValue randomArgument(Type type, Random &random) {
  bool error = random.chance(8);
  if (isa<shape::ShapeType>(type)) {
    EvalValue v = shapeValue(randomExtents(random, random.range(0, 3)));
    v.error = error;
    if (error)
      v.extents.clear();
    return v;
  }
  if (isa<shape::SizeType>(type)) {
    EvalValue v = numberValue(Kind::Size, error ? 0 : random.range(-1, 4));
    v.error = error;
    return v;
  }
  if (isa<shape::WitnessType>(type))
    return witnessValue(random.chance(85));
  if (type.isIndex())
    return numberValue(Kind::Int, random.range(-1, 4));
  if (auto ranked = dyn_cast<RankedTensorType>(type)) {
    std::vector<int64_t> dims;
    for (int64_t d : ranked.getShape())
      dims.push_back(ShapedType::isDynamic(d) ? random.range(0, 3) : d);
    if (ranked.getElementType().isIndex())
      return shapeValue(randomExtents(random, dims[0]));
    EvalValue v;
    v.kind = Kind::Tensor;
    v.extents = dims;
    return v;
  }
  return numberValue(Kind::Int, random.range(0, 1));
}

bool keepsMeaning(const Outcomes &before, const Outcomes &after, std::string &why) {
  using Status = Outcome::Status;
  if (before.lenient.status == Status::Undecided)
    return true;
  auto differ = [&](const Outcome &then, const Outcome &now) {
    why = "the function " + then.str() + " before canonicalization and " + now.str() + " after";
    return false;
  };
  // A failure that poison does not hide must stay.
  if (before.lenient.status == Status::Fail)
    return after.strict.status == Status::Fail || differ(before.lenient, after.strict);
  // A failure, or a witness left unknown, needs one that was possible before.
  const Outcome &returned = after.lenient.status == Status::Values ? after.lenient : after.strict;
  if (returned.status != Status::Values)
    return before.strict.status != Status::Values || differ(before.strict, after.lenient);
  for (size_t i = 0; i < before.lenient.results.size(); ++i) {
    const EvalValue &then = before.lenient.results[i], &now = returned.results[i];
    if (!then.isKnown() || then == now)
      continue;
    why = "result " + std::to_string(i) + " is " + then.str() + " before canonicalization and " +
          now.str() + " after";
    return false;
  }
  return true;
}

} // namespace norq::difftest
