// The evaluator of the differential test: runs a function of the shape dialect on concrete
// arguments, computing each operation from what it means (shapes broadcast, sizes add, a
// constraint passes or fails), never from its folder.
//
// Values are shapes (a list of extents or an error), sizes (a number or an error), index and
// i1 numbers, witnesses (passing or failing) and tensors of which only the shape matters. A
// value that poison reaches, or that an operation computes outside of what it defines (an
// extent tensor of shapes that do not broadcast, the index of an error size), is unknown:
// canonicalization may turn it into anything. Evaluation is driven by demand, from the
// returned values back: an assuming region is entered when one of its results is needed, and
// a failing witness there, or a failing witness returned, makes the run fail. So a region
// that nothing needs never fails the run, just as canonicalization may erase it.
#pragma once

#include "Generator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace norq {
class Operation;
class Type;
} // namespace norq

namespace norq::difftest {

struct EvalValue {
  enum class Kind { Unknown, Shape, Size, Int, Witness, Tensor };
  Kind kind = Kind::Unknown;
  /// A shape or size that is an error value.
  bool error = false;
  /// The extents of a shape, the dimensions of a tensor.
  std::vector<int64_t> extents;
  /// A size, index or i1.
  int64_t number = 0;
  bool passing = false;

  static EvalValue unknown() { return {}; }
  bool isKnown() const { return kind != Kind::Unknown; }
  bool operator==(const EvalValue &other) const;
  std::string str() const;
};

struct Outcome {
  enum class Status {
    Values,
    /// A region was entered under a failing witness, or a returned witness fails.
    Fail,
    /// A witness whose value is unknown decides whether the run fails.
    Undecided,
  };
  Status status = Status::Values;
  std::vector<EvalValue> results;
  /// The first operation the evaluator does not know, if any.
  std::string unsupported;
  std::string str() const;
};

/// Runs `func` (a "func.func") on `arguments`. With `absorbPoison` an operation with a poison
/// operand gives an unknown result without computing its other operands; without it every
/// operand is computed. Where poison stands between a failing region and the results, the
/// first does not fail and the second does: canonicalization may do either.
Outcome evaluate(Operation *func, const std::vector<EvalValue> &arguments, bool absorbPoison);

/// Whether, on `arguments`, some value of `func` is not what its static type says (an extent
/// tensor cast to a length it does not have), wherever it is and whether or not the results
/// need it. Canonicalization may then believe the type or the value, so such a run says
/// nothing.
bool liesAboutTypes(Operation *func, const std::vector<EvalValue> &arguments);

/// A random value of `type`, the argument types the generator writes.
EvalValue randomArgument(Type type, Random &random);

/// The outcomes of one run with and without absorbing poison.
struct Outcomes {
  Outcome lenient, strict;
};

/// Whether `after`, the canonicalized function's outcomes, keeps the meaning of `before`;
/// `why` says what differs. Where poison decides whether a failing region is reached, the
/// function may fail or not; otherwise it must fail when it failed, and return the values that
/// were known.
bool keepsMeaning(const Outcomes &before, const Outcomes &after, std::string &why);

} // namespace norq::difftest
