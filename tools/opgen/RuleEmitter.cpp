// Writes the pattern of a declarative rewrite rule: a `RewritePattern` on the root's name
// whose `matchAndRewrite` runs the rule's steps in order. Every failed match step tells the
// rewriter why (`notifyMatchFailure`) except `require`, which fails silently. What the rule
// creates is placed at the fused location of the matched operations, in match order.
#include "Emitters.h"

namespace opgen {

// Builds the pattern as text in a single pass over the steps, so each step's code lands in the
// body in the order given. Steps share the names they declare: a variable made by one step is
// spelled out verbatim in later ones, so a step must come after those whose names it uses. Nothing
// here checks that order. Match steps emit early returns, while creations and replacements fall
// through to the final success.
std::string emitRule(const RuleDef &rule) {
  std::string out;
  if (!rule.summary.empty())
    out += "/// " + rule.summary + "\n";
  // Quoted, comma-separated names for the constructor's brace list: two names a and b give {"a",
  // "b"}, and none gives {}.
  std::string generated;
  for (const std::string &name : rule.generatedOps)
    generated += std::string(generated.empty() ? "" : ", ") + quote(name);
  out += fmt("struct $0 : public RewritePattern {\n"
             "  explicit $0(NORQContext *context)\n"
             "      : RewritePattern($1::getOperationName(), $2, context, {$3}) {\n"
             "    setDebugName(\"$0\");\n  }\n\n"
             "  LogicalResult matchAndRewrite(Operation *op0, PatternRewriter &rewriter) const override {\n"
             "    auto $4 = zeth::cast<$1>(op0);\n",
             {rule.className, rule.rootClass, std::to_string(rule.benefit), generated,
              rule.rootName});

  // Starts with the root, so the fused location has at least one entry even when no other
  // operation is matched.
  std::vector<std::string> matched{rule.rootName};
  std::string root = rule.rootName;
  bool locationMade = false;
  // Counting starts at 1 because op0 is already the parameter of `matchAndRewrite`; the matched
  // operations become op1, op2 and so on.
  int opCount = 1;
  for (const RuleStep &step : rule.steps) {
    switch (step.kind) {
    case RuleStep::MatchDefiningOp: {
      std::string raw = "op" + std::to_string(opCount++);
      // The null test must precede the cast, since a block argument has no defining operation. The
      // index is a position in the parent's flat operand list.
      out += fmt("    Operation *$0 = $1->getOperand($2).getDefiningOp();\n"
                 "    if (!$0)\n"
                 "      return rewriter.notifyMatchFailure(\n"
                 "          $1->getLoc(), \"There's no operation that defines operand $2 of $1\");\n"
                 "    auto $3 = zeth::dyn_cast<$4>($0);\n"
                 "    if (!$3)\n"
                 "      return rewriter.notifyMatchFailure($0->getLoc(),\n"
                 "                                         \"$3 is not ::norq::$4 type\");\n",
                 {raw, step.parent, std::to_string(step.operandIndex), step.name, step.cppClass});
      matched.push_back(step.name);
      break;
    }
    case RuleStep::Attribute:
      // The step's name is both the attribute's key and the C++ variable, so it has to be a valid
      // identifier.
      out += fmt("    auto $0 = $1->getAttrOfType<$2>($3);\n"
                 "    if (!$0)\n"
                 "      return rewriter.notifyMatchFailure(\n"
                 "          $1->getLoc(), Twine(\"expected op '\") + $1->getName().getStringRef() +\n"
                 "                            \"' to have attribute '$0' of type '::norq::$2'\");\n",
                 {step.name, step.parent, step.cppClass, quote(step.name)});
      break;
    case RuleStep::Bind:
      out += fmt("    auto $0 = $1;\n", {step.name, step.code});
      break;
    case RuleStep::Constraint:
      // The failure is reported at the root's location, whichever entity was tested.
      out += fmt("    if (!($0))\n"
                 "      return rewriter.notifyMatchFailure(\n"
                 "          $1->getLoc(), \"entities '$2' failed to satisfy constraint: '$3'\");\n",
                 {substituteSelf(step.code, step.name), root, step.name, step.text});
      break;
    case RuleStep::Require:
      out += fmt("    if (!($0))\n      return failure();\n", {step.code});
      break;
    case RuleStep::Create: {
      // Emitted once, before the first creation, from the operations matched so far: root a and
      // matched b give {a->getLoc(), b->getLoc()}. A rule that creates nothing gets no `fusedLoc`
      // variable.
      if (!locationMade) {
        std::string locations;
        for (const std::string &name : matched)
          locations += std::string(locations.empty() ? "" : ", ") + name + "->getLoc()";
        out += fmt("\n    // Rewrite.\n    Location fusedLoc = rewriter.getFusedLoc({$0});\n",
                   {locations});
        locationMade = true;
      }
      std::string types, operands;
      for (const std::string &type : step.types)
        types += std::string(types.empty() ? "" : ", ") + type;
      for (const std::string &operand : step.operandExprs)
        operands += std::string(operands.empty() ? "" : ", ") + operand;
      // The record takes its name from the step, so two creations in one rule don't clash: sum
      // gets sumProperties. Fields without an expression keep their defaults.
      out += fmt("    $0::Properties $1Properties;\n", {step.cppClass, step.name});
      for (const auto &[field, value] : step.propertyExprs)
        out += fmt("    $0Properties.$1 = $2;\n", {step.name, field, value});
      out += wrapList("    auto " + step.name + " = " + step.cppClass + "::create(",
                      {"rewriter", "fusedLoc", "TypeRange{" + types + "}",
                       "ValueRange{" + operands + "}", step.name + "Properties",
                       "ArrayRef<NamedAttribute>{}"},
                      ");\n");
      break;
    }
    case RuleStep::Replace:
      // The text is either the variable of an operation, whose results are all used, or a value
      // expression to wrap in a range.
      if (step.replaceWithOp)
        out += fmt("    rewriter.replaceOp($0, $1->getResults());\n", {step.name, step.text});
      else
        out += fmt("    rewriter.replaceOp($0, ValueRange($1));\n", {step.name, step.text});
      break;
    }
  }
  out += "    return success();\n  }\n};\n\n";
  return out;
}

} // namespace opgen
