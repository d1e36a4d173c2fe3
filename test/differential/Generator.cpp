// Random functions of the shape dialect; see Generator.h.
//
// The generator keeps the values that are visible where it writes, with their types, and
// picks the operands of each new operation among them, most often among the latest ones, so
// that operations build on each other. When no value of a needed type is visible it writes a
// constant of that type first. Result types follow the operations' typing rules: a result that
// an error can reach is a !shape.shape or !shape.size.
#include "Generator.h"

#include <functional>
#include <vector>

namespace norq::difftest {
namespace {

// The order matters: writeOperation turns a random number from 0 to 5 into a Kind to choose a
// constant, so the first six must be the kinds writeConstant can write. Tensor stands last because
// it has no constant; a kind with a constant added after it would not be drawn there.
enum class Kind { Shape, Size, Index, I1, Witness, Extents, Tensor };

/// A value the generator may use: its name, its kind and, for an extent tensor, its static
/// length (-1 when dynamic); for a tensor of f32, its type.
struct GenValue {
  GenValue(std::string name, Kind kind, int64_t length = -1, std::string tensorType = {})
      : name(std::move(name)), kind(kind), length(length), tensorType(std::move(tensorType)) {}
  std::string name;
  Kind kind;
  // Read for extent tensors only; 0 is a real static length (tensor<0xindex>), so tests for
  // "static" compare with >= 0.
  int64_t length = -1;
  std::string tensorType;
};

std::string typeOf(const GenValue &value) {
  switch (value.kind) {
  case Kind::Shape:
    return "!shape.shape";
  case Kind::Size:
    return "!shape.size";
  case Kind::Index:
    return "index";
  case Kind::I1:
    return "i1";
  case Kind::Witness:
    return "!shape.witness";
  case Kind::Extents:
    return value.length < 0 ? "tensor<?xindex>"
                            : "tensor<" + std::to_string(value.length) + "xindex>";
  case Kind::Tensor:
    return value.tensorType;
  }
  return "";
}

// An extent tensor is accepted wherever a shape is, but it cannot hold an error, which is why the
// result helpers look at the exact kind again.
bool isShapeLike(const GenValue &value) {
  return value.kind == Kind::Shape || value.kind == Kind::Extents;
}
bool isSizeLike(const GenValue &value) {
  return value.kind == Kind::Size || value.kind == Kind::Index;
}

/// Tensors of f32 whose shapes "shape.shape_of", "shape.dim" and "tensor.dim" read.
const char *const kTensorTypes[] = {"tensor<?x3xf32>", "tensor<2x?xf32>", "tensor<?xf32>",
                                    "tensor<1x2x3xf32>", "tensor<f32>"};

// Writes one function. Values enter `visible` as soon as their text is written and leave it when
// their region closes, so an operand picked from it is defined above its use.
class Writer {
public:
  Writer(Random &random, const GeneratorOptions &options) : random(random), options(options) {}

  // Builds the body before the signature is put together, because the result types are known only
  // after the results are picked, and picking may itself append constants to the body.
  std::string run() {
    std::string signature;
    int numArgs = int(random.range(1, 5));
    for (int i = 0; i < numArgs; ++i) {
      GenValue arg = randomArgument("%a" + std::to_string(i));
      if (i)
        signature += ", ";
      signature += arg.name + ": " + typeOf(arg);
      visible.push_back(arg);
    }
    std::string body;
    int numOps = int(random.range(options.minOps, options.maxOps));
    // The number of steps is not the number of operations: a step may first write constants for
    // its operands, and it may write no operation of its own, as a reduction does at the greatest
    // depth.
    for (int i = 0; i < numOps; ++i)
      writeOperation(body, /*depth=*/0, "  ");
    // The results: one to three of the latest values, a witness among them now and then.
    std::vector<GenValue> results;
    int numResults = int(random.range(1, 3));
    // The same value may be picked more than once, so a function can return duplicates. With the
    // extra witness below there are at most four results.
    for (int i = 0; i < numResults; ++i)
      results.push_back(pick(body, "  ", [](const GenValue &) { return true; }));
    if (random.chance(30))
      results.push_back(
          pick(body, "  ", [](const GenValue &v) { return v.kind == Kind::Witness; }));
    std::string names, types;
    for (size_t i = 0; i < results.size(); ++i) {
      names += (i ? ", " : "") + results[i].name;
      types += (i ? ", " : "") + typeOf(results[i]);
    }
    return "func.func @f(" + signature + ") -> (" + types + ") {\n" + body + "  func.return " +
           names + " : " + types + "\n}\n";
  }

private:
  // Out of ten draws, shapes, extent tensors and f32 tensors get two each and the other kinds one
  // each. Tensors of f32 enter a function only here, since no operation creates one; an assuming
  // region can only pass one on.
  GenValue randomArgument(const std::string &name) {
    switch (random.range(0, 9)) {
    case 0:
    case 1:
      return {name, Kind::Shape};
    case 2:
      return {name, Kind::Size};
    case 3:
      return {name, Kind::Index};
    case 4:
      return {name, Kind::I1};
    case 5:
      return {name, Kind::Witness};
    case 6:
    case 7:
      return {name, Kind::Extents, random.chance(50) ? -1 : random.range(0, 3)};
    default:
      return {name, Kind::Tensor, -1, kTensorTypes[random.range(0, 4)]};
    }
  }

  // The counter is not reset when a region closes, so a name is unique in the whole function and
  // not just in its scope. A name that ends up unused merely leaves a gap in the numbers.
  std::string fresh() { return "%v" + std::to_string(counter++); }

  // Operands must be picked before `text` is built and this is called: picking may append a
  // constant to the same `out`, and that line has to stand above the operation that uses it.
  GenValue define(std::string &out, const std::string &indent, GenValue value,
                  const std::string &text) {
    out += indent + value.name + " = " + text + "\n";
    visible.push_back(value);
    return value;
  }

  /// A visible value that `accept` takes, the latest ones most often; a new constant of the
  /// wanted kind when there is none (`accept` must then take one of the constants below).
  GenValue pick(std::string &out, const std::string &indent,
                const std::function<bool(const GenValue &)> &accept) {
    // Indices are collected in the order of `visible`, oldest first, so the end of the list holds
    // the latest values.
    std::vector<size_t> candidates;
    for (size_t i = 0; i < visible.size(); ++i)
      if (accept(visible[i]))
        candidates.push_back(i);
    if (!candidates.empty()) {
      size_t n = candidates.size();
      // In 60 of 100 cases one of the last four candidates is taken: with ten candidates an index
      // from 6 to 9, with two either of them. Otherwise all candidates are equally likely, so old
      // values and arguments stay in use.
      size_t chosen =
          random.chance(60)
              ? candidates[n - 1 - size_t(random.range(0, int64_t(std::min<size_t>(n, 4) - 1)))]
              : candidates[size_t(random.range(0, int64_t(n) - 1))];
      return visible[chosen];
    }
    // The order decides which constant is written when `accept` takes several kinds: a request for
    // any shape, or for any value at all, gets a !shape.shape, and one for a size or index gets a
    // !shape.size.
    for (Kind kind :
         {Kind::Shape, Kind::Extents, Kind::Size, Kind::Index, Kind::I1, Kind::Witness}) {
      GenValue probe{"", kind, kind == Kind::Extents ? -1 : 0};
      if (accept(probe))
        return writeConstant(out, indent, kind);
      // Second try for a predicate that wants a static length: the first probe showed it a dynamic
      // extent tensor. The constant then gets exactly the length that was accepted.
      probe.length = 2;
      if (accept(probe))
        return writeConstant(out, indent, kind, 2);
    }
    // Reached when only a Tensor would do. The returned value is then an index that `accept` did
    // not take, so callers asking for a Tensor must check the kind of what they get.
    return writeConstant(out, indent, Kind::Index);
  }

  GenValue pickKind(std::string &out, const std::string &indent, Kind kind) {
    return pick(out, indent, [kind](const GenValue &v) { return v.kind == kind; });
  }
  GenValue pickShape(std::string &out, const std::string &indent) {
    return pick(out, indent, isShapeLike);
  }
  GenValue pickSize(std::string &out, const std::string &indent) {
    return pick(out, indent, isSizeLike);
  }

  // The extents 1, 2 and 3 each come up in a quarter of the draws, 0 and 4 in an eighth each. The
  // small range makes equal extents and ones frequent, so that shapes broadcast often enough.
  int64_t randomExtent() {
    static const int64_t extents[] = {1, 1, 2, 2, 3, 3, 0, 4};
    return extents[random.range(0, 7)];
  }
  std::string extentList(int64_t length) {
    std::string text;
    for (int64_t i = 0; i < length; ++i)
      text += (i ? ", " : "") + std::to_string(randomExtent());
    return text;
  }

  // Any negative `length` means that none was asked for, and 0 to 3 is drawn. An extent tensor
  // constant therefore has a static length in its type, even when a dynamic one was probed for.
  GenValue writeConstant(std::string &out, const std::string &indent, Kind kind,
                         int64_t length = -2) {
    std::string name = fresh();
    switch (kind) {
    case Kind::Shape:
    case Kind::Extents: {
      if (length == -2 || length < 0)
        length = random.range(0, 3);
      std::string list = extentList(length);
      if (kind == Kind::Shape)
        return define(out, indent, {name, kind}, "shape.const_shape [" + list + "] : !shape.shape");
      GenValue value{name, kind, length};
      // Both forms give the same kind of value, so folding meets extents from either operation. An
      // empty list is written only as shape.const_shape.
      if (length > 0 && random.chance(30))
        return define(out, indent, value,
                      "arith.constant dense<[" + list + "]> : " + typeOf(value));
      return define(out, indent, value, "shape.const_shape [" + list + "] : " + typeOf(value));
    }
    case Kind::Size:
      // The range takes in -1 and 0, so negative sizes and divisors of zero occur along with
      // ordinary values.
      return define(out, indent, {name, kind},
                    "shape.const_size " + std::to_string(random.range(-1, 4)));
    case Kind::Index:
      return define(out, indent, {name, kind},
                    "arith.constant " + std::to_string(random.range(-1, 4)) + " : index");
    case Kind::I1:
      return define(out, indent, {name, kind},
                    std::string("arith.constant ") + (random.chance(70) ? "true" : "false"));
    case Kind::Witness:
      return define(out, indent, {name, kind},
                    std::string("shape.const_witness ") + (random.chance(80) ? "true" : "false"));
    case Kind::Tensor:
      break;
    }
    // Keeps the function well formed for a Tensor request: the result is an index, not the kind
    // that was asked for.
    return define(out, indent, {name, Kind::Index}, "arith.constant 0 : index");
  }

  /// The result kind of an operation on shapes: an error can only be kept by a !shape.shape.
  GenValue shapeResult(const std::vector<GenValue> &operands, int64_t staticLength) {
    // `staticLength` is the length the operands prove, or -1. With extent tensors only and a
    // length of 3, the result is a !shape.shape in 25 of 100 cases; the rest split evenly between
    // tensor<3xindex> and tensor<?xindex>, so the less precise types are covered too.
    bool anyShape = false;
    for (const GenValue &v : operands)
      anyShape = anyShape || v.kind == Kind::Shape;
    if (anyShape || random.chance(25))
      return {fresh(), Kind::Shape};
    return {fresh(), Kind::Extents, staticLength >= 0 && random.chance(50) ? staticLength : -1};
  }
  GenValue sizeResult(std::initializer_list<GenValue> operands) {
    // One operand that can be an error forces a !shape.size. With only index and extent tensor
    // operands the result is an index in 70 of 100 cases and a !shape.size otherwise.
    bool errorCarrying = false;
    for (const GenValue &v : operands)
      errorCarrying = errorCarrying || v.kind == Kind::Size || v.kind == Kind::Shape;
    return {fresh(), errorCarrying || random.chance(30) ? Kind::Size : Kind::Index};
  }

  std::string typeList(const std::vector<GenValue> &values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
      text += (i ? ", " : "") + typeOf(values[i]);
    return text;
  }
  std::string nameList(const std::vector<GenValue> &values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
      text += (i ? ", " : "") + values[i].name;
    return text;
  }
  std::vector<GenValue> pickShapes(std::string &out, const std::string &indent, int low, int high) {
    // Each pick is independent, so one shape may appear several times in the list, which gives
    // operations with duplicate operands.
    std::vector<GenValue> shapes;
    int n = int(random.range(low, high));
    for (int i = 0; i < n; ++i)
      shapes.push_back(pickShape(out, indent));
    return shapes;
  }

  /// An operation on shapes whose result, when an extent tensor, may have `staticLength`.
  void writeShapeOp(std::string &out, const std::string &indent, const char *name,
                    const std::vector<GenValue> &shapes, int64_t staticLength) {
    GenValue result = shapeResult(shapes, staticLength);
    define(out, indent, result,
           std::string(name) + " " + nameList(shapes) + " : " + typeList(shapes) + " -> " +
               typeOf(result));
  }

  void writeOperation(std::string &out, int depth, const std::string &indent) {
    // Each number from 0 to 28 is equally likely; a kind of operation with two case labels comes
    // up twice as often. 27 and 28 fall to the default, the assuming region. In each case the
    // operands are picked first, then the result is named and written.
    switch (random.range(0, 28)) {
    case 0:
    case 1:
      writeConstant(out, indent, Kind(random.range(0, 5)));
      return;
    case 2: {
      // The two arrays are parallel and must change together. The extent tensor entry relies on
      // the default length of -1, which matches tensor<?xindex>.
      static const char *const types[] = {"index", "!shape.size", "!shape.shape", "tensor<?xindex>",
                                          "i1"};
      static const Kind kinds[] = {Kind::Index, Kind::Size, Kind::Shape, Kind::Extents, Kind::I1};
      int64_t which = random.range(0, 4);
      define(out, indent, {fresh(), kinds[which]}, std::string("ub.poison : ") + types[which]);
      return;
    }
    case 3: {
      GenValue source = pickKind(out, indent, random.chance(60) ? Kind::Tensor : Kind::Extents);
      // When a Tensor was wanted and none is visible, pick has returned an index constant; an
      // extent tensor, which can always be made, takes its place.
      if (source.kind != Kind::Tensor && source.kind != Kind::Extents)
        source = pickKind(out, indent, Kind::Extents);
      int64_t length = -1;
      if (source.kind == Kind::Tensor) {
        length = 0;
        // The rank is the number of 'x' in the type text, as each dimension is followed by one:
        // tensor<2x?xf32> gives 2 and tensor<f32> gives 0. This holds only while neither the
        // element type nor the word before the bracket contains an 'x'.
        for (char c : source.tensorType)
          length += c == 'x';
      } else {
        // An extent tensor has one dimension, so its own shape has one extent whatever its length.
        length = 1;
      }
      GenValue result = shapeResult({}, length);
      if (result.kind == Kind::Extents && result.length >= 0)
        result.length = length;
      define(out, indent, result,
             "shape.shape_of " + source.name + " : " + typeOf(source) + " -> " + typeOf(result));
      return;
    }
    case 4:
    case 5: {
      std::vector<GenValue> shapes = pickShapes(out, indent, 1, 3);
      int64_t length = 0;
      // The rank of a broadcast is the greatest rank among its operands: lengths 1 and 3 give 3.
      // One operand without a static length makes it -1, and the test on `length` keeps it there
      // for the operands that follow.
      for (const GenValue &v : shapes)
        length = v.kind == Kind::Extents && v.length >= 0 && length >= 0
                     ? std::max(length, v.length)
                     : -1;
      writeShapeOp(out, indent, "shape.broadcast", shapes, length);
      return;
    }
    case 6: {
      std::vector<GenValue> shapes = pickShapes(out, indent, 2, 2);
      // Ranks add up, so lengths 2 and 3 give 5; the sum is known only when both are static.
      int64_t length = shapes[0].kind == Kind::Extents && shapes[1].kind == Kind::Extents &&
                               shapes[0].length >= 0 && shapes[1].length >= 0
                           ? shapes[0].length + shapes[1].length
                           : -1;
      writeShapeOp(out, indent, "shape.concat", shapes, length);
      return;
    }
    case 7: {
      GenValue shape = pickShape(out, indent);
      GenValue point = pickSize(out, indent);
      // A shape or a size operand may be an error, which only a !shape.shape result can carry.
      bool asShape = shape.kind == Kind::Shape || point.kind == Kind::Size || random.chance(30);
      Kind kind = asShape ? Kind::Shape : Kind::Extents;
      // Parts of an extent tensor of known length may have lengths of their own, which fit
      // only some split points.
      GenValue head{"", kind}, tail{"", kind};
      // The lengths are drawn without looking at the split point. For a shape of length 3, a head
      // of 1 leaves a tail of 2, and each is then made dynamic on its own in 30 of 100 cases.
      if (!asShape && shape.length >= 0 && random.chance(50)) {
        int64_t headLength = random.range(0, shape.length);
        head.length = random.chance(70) ? headLength : -1;
        tail.length = random.chance(70) ? shape.length - headLength : -1;
      }
      std::string both = fresh();
      // Written by hand because define handles a single result. The operation defines one name
      // with two results, which later uses reach as, say, %v5#0 and %v5#1.
      out += indent + both + ":2 = \"shape.split_at\"(" + shape.name + ", " + point.name + ") : (" +
             typeOf(shape) + ", " + typeOf(point) + ") -> (" + typeOf(head) + ", " + typeOf(tail) +
             ")\n";
      head.name = both + "#0";
      tail.name = both + "#1";
      visible.push_back(head);
      visible.push_back(tail);
      return;
    }
    case 8: {
      std::vector<GenValue> extents;
      int n = int(random.range(0, 3));
      for (int i = 0; i < n; ++i)
        extents.push_back(pickSize(out, indent));
      std::string text = "shape.from_extents " + nameList(extents);
      text += " : " + typeList(extents);
      define(out, indent, {fresh(), Kind::Shape}, text);
      return;
    }
    case 9: {
      GenValue source = pickKind(out, indent, Kind::Extents);
      define(out, indent, {fresh(), Kind::Shape},
             "shape.from_extent_tensor " + source.name + " : " + typeOf(source));
      return;
    }
    case 10: {
      GenValue source = pickShape(out, indent);
      // Only an extent tensor source can hand on a static length; the rank of a !shape.shape is
      // not in its type.
      GenValue result{fresh(), Kind::Extents,
                      source.kind == Kind::Extents && random.chance(50) ? source.length : -1};
      define(out, indent, result,
             "shape.to_extent_tensor " + source.name + " : " + typeOf(source) + " -> " +
                 typeOf(result));
      return;
    }
    case 11: {
      GenValue source = pickKind(out, indent, Kind::Extents);
      // The cast always switches between dynamic and static. Going to static, the length is a
      // guess from 0 to 3 that the value may not have at run time; liesAboutTypes exists to
      // recognize such runs.
      GenValue result{fresh(), Kind::Extents, source.length < 0 ? random.range(0, 3) : -1};
      define(out, indent, result,
             "tensor.cast " + source.name + " : " + typeOf(source) + " to " + typeOf(result));
      return;
    }
    case 12: {
      GenValue source = pickSize(out, indent);
      if (source.kind == Kind::Index)
        define(out, indent, {fresh(), Kind::Size}, "shape.index_to_size " + source.name);
      else
        define(out, indent, {fresh(), Kind::Index},
               "shape.size_to_index " + source.name + " : " + typeOf(source));
      return;
    }
    case 13:
    case 14: {
      static const char *const ops[] = {"add", "mul", "div"};
      GenValue lhs = pickSize(out, indent), rhs = pickSize(out, indent);
      GenValue result = sizeResult({lhs, rhs});
      define(out, indent, result,
             std::string("shape.") + ops[random.range(0, 2)] + " " + lhs.name + ", " + rhs.name +
                 " : " + typeOf(lhs) + ", " + typeOf(rhs) + " -> " + typeOf(result));
      return;
    }
    case 15: {
      const char *op = random.chance(50) ? "max" : "min";
      if (random.chance(25)) {
        // The shape form uses one value as both operands, so their ranks always agree.
        GenValue shape = pickKind(out, indent, Kind::Shape);
        define(out, indent, {fresh(), Kind::Shape},
               std::string("shape.") + op + " " + shape.name + ", " + shape.name +
                   " : !shape.shape, !shape.shape -> !shape.shape");
        return;
      }
      GenValue lhs = pickKind(out, indent, Kind::Size);
      // Repeating the operand on purpose gives the x, x form more often than independent picks
      // would.
      GenValue rhs = random.chance(30) ? lhs : pickKind(out, indent, Kind::Size);
      define(out, indent, {fresh(), Kind::Size},
             std::string("shape.") + op + " " + lhs.name + ", " + rhs.name +
                 " : !shape.size, !shape.size -> !shape.size");
      return;
    }
    case 16: {
      // The dimension is not compared with the rank, so positions outside the shape occur.
      GenValue shape = pickShape(out, indent), dim = pickSize(out, indent);
      GenValue result = sizeResult({shape, dim});
      define(out, indent, result,
             "shape.get_extent " + shape.name + ", " + dim.name + " : " + typeOf(shape) + ", " +
                 typeOf(dim) + " -> " + typeOf(result));
      return;
    }
    case 17: {
      GenValue tensor = pickKind(out, indent, Kind::Tensor);
      // No Tensor is visible: pick has written an index constant instead. It stays in the function
      // as an ordinary value, and the step ends there.
      if (tensor.kind != Kind::Tensor)
        return;
      GenValue dim = pickSize(out, indent);
      // tensor.dim takes an index only, so a !shape.size dimension always goes to shape.dim, whose
      // result must then be a !shape.size as well.
      if (dim.kind == Kind::Index && random.chance(40)) {
        define(out, indent, {fresh(), Kind::Index},
               "tensor.dim " + tensor.name + ", " + dim.name + " : " + typeOf(tensor));
        return;
      }
      GenValue result{fresh(),
                      dim.kind == Kind::Size || random.chance(30) ? Kind::Size : Kind::Index};
      define(out, indent, result,
             "shape.dim " + tensor.name + ", " + dim.name + " : " + typeOf(tensor) + ", " +
                 typeOf(dim) + " -> " + typeOf(result));
      return;
    }
    case 18:
    case 19: {
      GenValue shape = pickShape(out, indent);
      GenValue result = sizeResult({shape});
      define(out, indent, result,
             std::string("shape.") + (random.chance(50) ? "rank " : "num_elements ") + shape.name +
                 " : " + typeOf(shape) + " -> " + typeOf(result));
      return;
    }
    case 20: {
      std::vector<GenValue> shapes = pickShapes(out, indent, 2, 3);
      define(out, indent, {fresh(), Kind::Witness},
             "shape.cstr_broadcastable " + nameList(shapes) + " : " + typeList(shapes));
      return;
    }
    case 21: {
      std::vector<GenValue> shapes = pickShapes(out, indent, 1, 3);
      define(out, indent, {fresh(), Kind::Witness},
             "shape.cstr_eq " + nameList(shapes) + " : " + typeList(shapes));
      return;
    }
    case 22: {
      GenValue predicate = pickKind(out, indent, Kind::I1);
      define(out, indent, {fresh(), Kind::Witness},
             "shape.cstr_require " + predicate.name + ", \"m\"");
      return;
    }
    case 23: {
      std::vector<GenValue> shapes = pickShapes(out, indent, 1, 3);
      const char *op = random.chance(50) ? "shape.is_broadcastable " : "shape.shape_eq ";
      define(out, indent, {fresh(), Kind::I1}, op + nameList(shapes) + " : " + typeList(shapes));
      return;
    }
    case 24: {
      std::vector<GenValue> witnesses;
      int n = int(random.range(1, 3));
      for (int i = 0; i < n; ++i)
        witnesses.push_back(pickKind(out, indent, Kind::Witness));
      define(out, indent, {fresh(), Kind::Witness}, "shape.assuming_all " + nameList(witnesses));
      return;
    }
    case 25: {
      GenValue tensor = pickKind(out, indent, Kind::Extents);
      // Any visible index will do, with no regard to the length of the tensor, so the position may
      // lie outside of it.
      GenValue position = pickKind(out, indent, Kind::Index);
      define(out, indent, {fresh(), Kind::Index},
             "tensor.extract " + tensor.name + "[" + position.name + "] : " + typeOf(tensor));
      return;
    }
    case 26:
      // `depth` counts the enclosing regions, and the limit is what ends the recursion, because
      // region bodies call writeOperation again. At the limit a reduction is left out, while an
      // assuming region is replaced by a constant.
      if (depth < options.maxDepth)
        writeReduce(out, depth, indent);
      return;
    default:
      if (depth < options.maxDepth)
        writeAssuming(out, depth, indent);
      else
        writeConstant(out, indent, Kind::Size);
      return;
    }
  }

  /// A reduction over the extents of a shape, carrying up to two values of the kinds whose
  /// types the generator matches exactly.
  void writeReduce(std::string &out, int depth, const std::string &indent) {
    GenValue shape = pickShape(out, indent);
    // Each of these kinds has a single type text, so equal kinds mean equal types for the initial,
    // carried, yielded and result values. Extent tensors are left out because their types also
    // differ by length.
    static const Kind kinds[] = {Kind::Size, Kind::Index, Kind::Shape, Kind::I1};
    std::vector<GenValue> inits;
    int numInits = int(random.range(0, 2));
    for (int i = 0; i < numInits; ++i)
      inits.push_back(pickKind(out, indent, kinds[random.range(0, 3)]));
    // Taken after the shape and the initial values are picked: constants written for them stand
    // outside the region and must stay visible once it closes.
    size_t scope = visible.size();
    std::string inner = indent + "  ";
    GenValue position{fresh(), Kind::Index};
    // The extents of a !shape.shape arrive as sizes, those of an extent tensor as plain indices.
    GenValue extent{fresh(), shape.kind == Kind::Shape ? Kind::Size : Kind::Index};
    // The label stands at the indentation of the operation itself, two columns left of the body.
    // The parenthesis stays open until the carried values have been added.
    std::string header = inner.substr(2) + "^bb0(" + position.name + ": index, " + extent.name +
                         ": " + typeOf(extent);
    // The block arguments become visible before the body is written, so its operations can use
    // them, and as the latest values they are picked often.
    visible.push_back(position);
    visible.push_back(extent);
    for (const GenValue &init : inits) {
      GenValue carried{fresh(), init.kind};
      header += ", " + carried.name + ": " + typeOf(carried);
      visible.push_back(carried);
    }
    std::string body;
    int numOps = int(random.range(0, 4));
    for (int i = 0; i < numOps; ++i)
      writeOperation(body, depth + 1, inner);
    std::vector<GenValue> yielded;
    // Must run before the scope is cut back, so that values of the body can be yielded; any
    // missing constant goes into `body`, above the yield.
    for (const GenValue &init : inits)
      yielded.push_back(pickKind(body, inner, init.kind));
    // Drops the block arguments and all that the body defined, since names from inside a region
    // cannot be used after it. Nested regions have already removed their own values.
    visible.erase(visible.begin() + long(scope), visible.end());
    // The name is taken after the body is written, so the operation has a higher number than the
    // values inside it. Without results the number goes unused.
    std::string name = fresh();
    std::string head = indent;
    if (!inits.empty())
      head += name + (inits.size() > 1 ? ":" + std::to_string(inits.size()) : "") + " = ";
    std::vector<GenValue> operands{shape};
    operands.insert(operands.end(), inits.begin(), inits.end());
    head += "shape.reduce(" + nameList(operands) + ") : " + typeOf(shape);
    if (inits.size() == 1)
      head += " -> " + typeOf(inits[0]);
    else if (inits.size() > 1)
      head += " -> (" + typeList(inits) + ")";
    out += head + " {\n" + header + "):\n" + body + inner + "shape.yield";
    if (!yielded.empty())
      out += " " + nameList(yielded) + " : " + typeList(yielded);
    out += "\n" + indent + "}\n";
    // The results take the kinds of the initial values under new names, and are added only now so
    // that the body could not refer to them. With two, the names are %v9#0 and %v9#1; with one,
    // just %v9.
    for (size_t i = 0; i < inits.size(); ++i) {
      GenValue result = inits[i];
      result.name = inits.size() > 1 ? name + "#" + std::to_string(i) : name;
      visible.push_back(result);
    }
  }

  void writeAssuming(std::string &out, int depth, const std::string &indent) {
    // The witness is picked before the scope is recorded, so a constant written for it stands
    // before the region and outlives it.
    GenValue witness = pickKind(out, indent, Kind::Witness);
    size_t scope = visible.size();
    std::string body;
    std::string inner = indent + "  ";
    int numOps = int(random.range(0, 5));
    for (int i = 0; i < numOps; ++i)
      writeOperation(body, depth + 1, inner);
    std::vector<GenValue> yielded;
    int numResults = int(random.range(0, 2));
    // Any visible value may be yielded, including one from outside the region, an f32 tensor, or
    // the same value twice. If nothing at all is visible, a constant is written into the body.
    for (int i = 0; i < numResults; ++i)
      yielded.push_back(pick(body, inner, [](const GenValue &) { return true; }));
    // Comes after the yielded values are copied out, as they may be among those removed here.
    visible.erase(visible.begin() + long(scope), visible.end());
    std::string name = fresh();
    std::string head = indent;
    if (!yielded.empty()) {
      head += name + (yielded.size() > 1 ? ":" + std::to_string(yielded.size()) : "") + " = ";
    }
    head += "shape.assuming " + witness.name;
    if (!yielded.empty())
      head += " -> (" + typeList(yielded) + ")";
    out += head + " {\n" + body;
    // A region without results ends without a yield line, and the operation then has neither a
    // name nor a result list.
    if (!yielded.empty())
      out += inner + "shape.assuming_yield " + nameList(yielded) + " : " + typeList(yielded) + "\n";
    out += indent + "}\n";
    for (size_t i = 0; i < yielded.size(); ++i) {
      // Copying the yielded value keeps its static length or tensor type, so the result has
      // exactly the type written in the header.
      GenValue result = yielded[i];
      result.name = yielded.size() > 1 ? name + "#" + std::to_string(i) : name;
      visible.push_back(result);
    }
  }

  // Both references must outlive the Writer; generateFunction uses it within a single expression.
  Random &random;
  const GeneratorOptions &options;
  // Ordered from oldest to newest. Both the preference for late values in pick and the cutting
  // back at the end of a region depend on this, so values may only be added at the end.
  std::vector<GenValue> visible;
  int counter = 0;
};

} // namespace

// Each call starts with a new Writer, so no value or name carries over. All choices are drawn from
// `random`, which is left advanced for the next function.
std::string generateFunction(Random &random, const GeneratorOptions &options) {
  return Writer(random, options).run();
}

} // namespace norq::difftest
