// The generator of the differential test: random functions that verify, written as text, over
// the shape dialect's constants, shape and size operations, constraints, nested assuming
// regions, reductions, extent-tensor casts and poison values.
//
// The text is what the test parses, evaluates, canonicalizes and evaluates again; every
// operation sits on a line of its own and every region opens and closes on its own lines, so
// that the reducer can drop lines. The generator owns nothing beyond its random state.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace norq::difftest {

/// Draws numbers from one seed; the same seed gives the same sequence everywhere.
class Random {
public:
  explicit Random(uint64_t seed) : engine(seed) {}
  /// A number in [low, high].
  int64_t range(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(engine);
  }
  /// True with the given chance in percent.
  bool chance(int percent) { return range(0, 99) < percent; }
  uint64_t next() { return engine(); }

private:
  std::mt19937_64 engine;
};

struct GeneratorOptions {
  /// Operations in the function's top block (regions add their own).
  int minOps = 4, maxOps = 28;
  /// How deep assuming regions may nest.
  int maxDepth = 3;
};

/// Writes one module holding one function `@f` that is meant to verify.
std::string generateFunction(Random &random, const GeneratorOptions &options = {});

} // namespace norq::difftest
