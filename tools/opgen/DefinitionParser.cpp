// Reads `.ops` definition files. The format is line-oriented; see README.md beside this file
// for the grammar. Each line is split into tokens: bare words, "strings", {C++ code} (braces
// nest) and (parameter lists); `#` starts a comment outside strings and code.
#include "Definitions.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>

namespace opgen {

// A trait matches when it equals `suffix` or ends in it right after a ':'.
// "norq::InferTypeOpAdaptor" thus has "InferTypeOpAdaptor", while "MyInferTypeOpAdaptor" does not,
// because the character before the suffix is 'y'. The size test comes first and keeps the
// subtractions from wrapping around.
bool OpDef::hasTrait(const std::string &suffix) const {
  for (const std::string &trait : traits)
    if (trait == suffix || (trait.size() > suffix.size() &&
                            trait.compare(trait.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                            trait[trait.size() - suffix.size() - 1] == ':'))
      return true;
  return false;
}

bool OpDef::hasHook(const std::string &hook) const {
  return std::find(hooks.begin(), hooks.end(), hook) != hooks.end();
}

bool OpDef::hasFamily(const std::string &family) const {
  return std::find(builderFamilies.begin(), builderFamilies.end(), family) !=
         builderFamilies.end();
}

// The properties sorted by name in byte order, whatever their order in the definition. The
// pointers refer to elements of `properties` and dangle once that vector grows or the OpDef goes
// away.
std::vector<const Property *> OpDef::recordOrder() const {
  std::vector<const Property *> order;
  for (const Property &property : properties)
    order.push_back(&property);
  std::sort(order.begin(), order.end(),
            [](const Property *a, const Property *b) { return a->name < b->name; });
  return order;
}

/// The element of `items` whose `name` is `name`, or null.
template <typename T> static const T *findByName(const std::vector<T> &items,
                                                 const std::string &name) {
  for (const T &item : items)
    if (item.name == name)
      return &item;
  return nullptr;
}

const Property *OpDef::findProperty(const std::string &name) const {
  return findByName(properties, name);
}
const ValueGroup *OpDef::findOperand(const std::string &name) const {
  return findByName(operands, name);
}
const ValueGroup *OpDef::findResult(const std::string &name) const {
  return findByName(results, name);
}

bool OpDef::hasVariadicOperands() const {
  return std::any_of(operands.begin(), operands.end(), [](auto &g) { return g.variadic; });
}

bool OpDef::hasVariadicResults() const {
  return std::any_of(results.begin(), results.end(), [](auto &g) { return g.variadic; });
}

// Strips spaces and tabs only; a text of nothing else becomes the empty string.
std::string trim(const std::string &text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos)
    return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

/// Splits a list at the commas that are not nested in brackets of any kind.
std::vector<std::string> splitTopLevel(const std::string &text) {
  std::vector<std::string> parts;
  int depth = 0;
  std::string current;
  for (char c : text) {
    if (c == '<' || c == '(' || c == '{' || c == '[')
      ++depth;
    else if (c == '>' || c == ')' || c == '}' || c == ']')
      --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(trim(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!trim(current).empty())
    parts.push_back(trim(current));
  return parts;
}

namespace {

// `text` holds the content without its delimiters: no quotes around a String, no outer braces or
// parentheses around Code or Params. The kind is thus the only way to tell the word x from the
// code {x}.
struct Token {
  enum Kind { Word, String, Code, Params } kind;
  std::string text;
};

// One Parser reads one file, because the line number and the failure flag are not reset. run takes
// the file line by line, gives each line to the open definition or to the file itself, and checks
// an operation when its 'end' arrives. Errors do not stop the reading, so one run can report
// several.
class Parser {
public:
  explicit Parser(std::string path) : path(std::move(path)) {}

  std::optional<DefinitionFile> run();

private:
  // Returns false so that callers can report and fail in one statement. The flag is what finally
  // makes run return nothing; run itself ignores the results of the line parsers.
  bool error(const std::string &message) {
    std::cerr << path << ":" << lineNumber << ": error: " << message << "\n";
    failed = true;
    return false;
  }
  bool tokenize(const std::string &line, std::vector<Token> &tokens);
  bool parseOpLine(OpDef &op, std::vector<Token> &tokens, const std::string &line);
  bool parseRuleLine(RuleDef &rule, std::vector<Token> &tokens);
  bool parseValueGroup(std::vector<Token> &tokens, ValueGroup &group);
  bool parseFormat(const std::string &text, std::vector<FormatElement> &elements);
  bool checkOp(const OpDef &op);
  bool checkFormat(const OpDef &op, const std::vector<FormatElement> &elements);

  std::string path;
  // The line being read, counted from 1. Checks made at 'end' therefore report the line of 'end',
  // not that of the element at fault.
  int lineNumber = 0;
  bool failed = false;
};

// These characters let a qualified or templated C++ name form a single word. The comma is included
// for template arguments; tokenize ends the word at a comma outside angle brackets.
bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '<' ||
         c == '>' || c == '.' || c == '-' || c == '$' || c == '*' || c == '&' || c == ',';
}

/// Finds the end of a bracketed run starting at `pos` (which holds `open`); returns the index
/// of the matching `close`, or npos. Quotes inside are skipped.
size_t matchBracket(const std::string &text, size_t pos, char open, char close) {
  int depth = 0;
  for (size_t i = pos; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\')
          ++i;
      continue;
    }
    if (c == open)
      ++depth;
    else if (c == close && --depth == 0)
      return i;
  }
  return std::string::npos;
}


// Appends the tokens of one line. After an error the tokens found so far remain in `tokens`, and
// run skips the line. No token spans lines, so strings and code must close on the line where they
// open.
bool Parser::tokenize(const std::string &line, std::vector<Token> &tokens) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '#')
      break;
    if (c == '"') {
      std::string text;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // A backslash is dropped and the next character taken as it stands: \" gives a quote and
        // \n gives the letter n, not a line break.
        if (line[i] == '\\' && i + 1 < line.size())
          ++i;
        text += line[i];
      }
      if (i >= line.size())
        return error("unterminated string");
      ++i;
      tokens.push_back({Token::String, text});
      continue;
    }
    if (c == '{' || c == '(') {
      char close = c == '{' ? '}' : ')';
      size_t end = matchBracket(line, i, c, close);
      if (end == std::string::npos)
        return error(std::string("unbalanced '") + c + "'");
      tokens.push_back({c == '{' ? Token::Code : Token::Params,
                        trim(line.substr(i + 1, end - i - 1))});
      i = end + 1;
      continue;
    }
    size_t begin = i;
    // Inside angle brackets spaces and commas belong to the word: "Foo<A, B>" is one token, while
    // "a, b" gives the two tokens "a" and "b".
    int angle = 0;
    while (i < line.size() && (isWordChar(line[i]) || (angle > 0 && line[i] == ' '))) {
      if (line[i] == '<')
        ++angle;
      else if (line[i] == '>')
        --angle;
      else if (line[i] == ',' && angle == 0)
        break;
      ++i;
    }
    // No word starts here. A comma is skipped, which makes commas between list items optional;
    // anything else is an error, since going on without advancing would loop forever.
    if (i == begin) {
      if (line[i] == ',') { // a separator between list items
        ++i;
        continue;
      }
      return error(std::string("unexpected character '") + line[i] + "'");
    }
    tokens.push_back({Token::Word, line.substr(begin, i - begin)});
  }
  return true;
}

// The accepted names form a closed list, so a misspelt family is an error at its line. checkOp
// compares against the same spellings, and a rename must reach both places.
bool isFamily(const std::string &family) {
  static const char *families[] = {"typed",   "range",          "inferring",
                                   "generic", "generic-record", "inferring-generic"};
  return std::any_of(std::begin(families), std::end(families),
                     [&](const char *f) { return family == f; });
}

bool isHook(const std::string &hook) {
  static const char *hooks[] = {"verify",        "fold",           "fold-results",
                                "canonicalize",  "isCompatibleReturnTypes",
                                "getAsmResultNames", "getEffects"};
  return std::any_of(std::begin(hooks), std::end(hooks),
                     [&](const char *h) { return hook == h; });
}

// tokens[0] is the keyword 'operand' or 'result', so reading starts at 1. After the name and an
// optional 'variadic' come 'check' and 'type' entries in any order. A check is either a shared
// number or a description with a C++ predicate, as in: operand lhs check 3.
bool Parser::parseValueGroup(std::vector<Token> &tokens, ValueGroup &group) {
  size_t i = 1;
  if (i >= tokens.size() || tokens[i].kind != Token::Word)
    return error("expected a group name");
  group.name = tokens[i++].text;
  if (i < tokens.size() && tokens[i].text == "variadic") {
    group.variadic = true;
    ++i;
  }
  while (i < tokens.size()) {
    const std::string &key = tokens[i++].text;
    if (key == "check" && i < tokens.size() && tokens[i].kind == Token::Word) {
      group.check.sharedNumber = std::atoi(tokens[i++].text.c_str());
      // atoi gives 0 for a word that is not a number, so this rejects such words as well as zero
      // and negative numbers. It also leaves 0 free to mean that there is no shared check.
      if (group.check.sharedNumber <= 0)
        return error("expected a check number");
    } else if (key == "check" && i + 1 < tokens.size() && tokens[i].kind == Token::String &&
               tokens[i + 1].kind == Token::Code) {
      group.check.inlineText = tokens[i++].text;
      group.check.inlinePredicate = tokens[i++].text;
    } else if (key == "type" && i < tokens.size() && tokens[i].kind == Token::Code) {
      group.fixedType = tokens[i++].text;
    } else {
      return error("unexpected '" + key + "' in a value group");
    }
  }
  // At least one form of check is required. An inline check with an empty description counts as
  // none, as only the description is tested.
  if (group.check.sharedNumber == 0 && group.check.inlineText.empty())
    return error("the group '" + group.name + "' has no check");
  return true;
}

// Handles one line between 'op' and 'end', choosing by the first word. `line` is the raw text for
// the two entries that do not work from tokens, traits and formats. A line whose first word is
// known but whose shape is wrong may fall through to the last branch and be reported as
// unexpected.
bool Parser::parseOpLine(OpDef &op, std::vector<Token> &tokens, const std::string &line) {
  const std::string &key = tokens[0].text;
  if (key == "summary" && tokens.size() == 2 && tokens[1].kind == Token::String) {
    op.summary = tokens[1].text;
  } else if (key == "operand" || key == "result") {
    ValueGroup group;
    if (!parseValueGroup(tokens, group))
      return false;
    (key == "operand" ? op.operands : op.results).push_back(group);
  } else if (key == "property") {
    Property property;
    // Counting the keyword, the short form has 6 tokens and the form with 'plain TYPE' has 8.
    // Testing for fewer than 6 first makes the fixed positions up to tokens[5] valid below.
    if (tokens.size() < 6 || tokens[4].text != "check")
      return error("expected 'property NAME CLASS required|optional check N [plain TYPE]'");
    property.name = tokens[1].text;
    property.attrClass = tokens[2].text;
    if (tokens[3].text != "required" && tokens[3].text != "optional")
      return error("expected 'required' or 'optional'");
    property.required = tokens[3].text == "required";
    property.check = std::atoi(tokens[5].text.c_str());
    if (tokens.size() == 8 && tokens[6].text == "plain")
      property.plainType = tokens[7].text;
    else if (tokens.size() != 6)
      return error("unexpected tokens after the property's check");
    op.properties.push_back(property);
  } else if (key == "region") {
    RegionDef region;
    if (tokens.size() != 4 || tokens[2].text != "check")
      return error("expected 'region NAME check N'");
    region.name = tokens[1].text;
    region.check = std::atoi(tokens[3].text.c_str());
    op.regions.push_back(region);
  } else if (key == "traits") {
    // The list is cut from the raw line and split only at top-level commas, so a trait keeps its
    // own brackets and arguments whole. 'traits' is the first token, so the first place it is
    // found is the keyword, and 6 is its length.
    std::string rest = trim(line.substr(line.find("traits") + 6));
    for (const std::string &trait : splitTopLevel(rest))
      op.traits.push_back(trait);
  } else if (key == "syntax" && tokens.size() >= 2) {
    if (tokens[1].text == "custom" && tokens.size() == 2) {
      op.syntax = OpDef::Syntax::Custom;
    } else if (tokens[1].text == "generic" && tokens.size() == 2) {
      op.syntax = OpDef::Syntax::Generic;
    } else if (tokens[1].text == "format") {
      // The elements go straight into op.format. Their names are not looked up yet, because the
      // operands and properties may be declared on later lines.
      op.syntax = OpDef::Syntax::Format;
      std::string text = trim(line.substr(line.find("format") + 6));
      return parseFormat(text, op.format);
    } else {
      return error("expected 'syntax custom', 'syntax generic' or 'syntax format ...'");
    }
  } else if (key == "builders") {
    for (size_t i = 1; i < tokens.size(); ++i) {
      if (!isFamily(tokens[i].text))
        return error("unknown builder family '" + tokens[i].text + "'");
      op.builderFamilies.push_back(tokens[i].text);
    }
  } else if (key == "builder" && tokens.size() == 2 && tokens[1].kind == Token::Params) {
    BuilderSignature builder;
    builder.params = splitTopLevel(tokens[1].text);
    op.customBuilders.push_back(builder);
  } else if (key == "hooks") {
    for (size_t i = 1; i < tokens.size(); ++i) {
      if (!isHook(tokens[i].text))
        return error("unknown hook '" + tokens[i].text + "'");
      op.hooks.push_back(tokens[i].text);
    }
  } else if (key == "method" && tokens.size() == 2 && tokens[1].kind == Token::Code) {
    op.methods.push_back(tokens[1].text);
  } else {
    return error("unexpected line in an operation: '" + key + "'");
  }
  return true;
}

// Handles one line between 'rule' and 'end'. Header entries such as root and benefit fill the rule
// and return at once; the other lines become one RuleStep each, kept in the order in which they
// are written.
bool Parser::parseRuleLine(RuleDef &rule, std::vector<Token> &tokens) {
  const std::string &key = tokens[0].text;
  // Gives an empty string past the end, so positions can be compared without a bounds test.
  auto word = [&](size_t i) { return i < tokens.size() ? tokens[i].text : std::string(); };
  RuleStep step;
  if (key == "summary" && tokens.size() == 2) {
    rule.summary = tokens[1].text;
    return true;
  }
  if (key == "root" && tokens.size() == 3) {
    rule.rootName = tokens[1].text;
    rule.rootClass = tokens[2].text;
    return true;
  }
  if (key == "benefit" && tokens.size() == 2) {
    rule.benefit = std::atoi(tokens[1].text.c_str());
    return true;
  }
  if (key == "generates") {
    for (size_t i = 1; i < tokens.size(); ++i)
      rule.generatedOps.push_back(tokens[i].text);
    return true;
  }
  if (key == "match" && tokens.size() == 7 && word(3) == "defines" && word(4) == "operand" &&
      word(6).empty()) {
    return error("expected 'match NAME CLASS defines operand N of OP'");
  }
  if (key == "match" && tokens.size() == 8 && word(3) == "defines" && word(4) == "operand" &&
      word(6) == "of") {
    step.kind = RuleStep::MatchDefiningOp;
    step.name = word(1);
    step.cppClass = word(2);
    step.operandIndex = std::atoi(word(5).c_str());
    step.parent = word(7);
  } else if (key == "attr" && tokens.size() == 5 && word(3) == "of") {
    step.kind = RuleStep::Attribute;
    step.name = word(1);
    step.cppClass = word(2);
    step.parent = word(4);
  } else if (key == "bind" && tokens.size() == 3 && tokens[2].kind == Token::Code) {
    step.kind = RuleStep::Bind;
    step.name = word(1);
    step.code = tokens[2].text;
  } else if (key == "constraint" && tokens.size() == 4 && tokens[2].kind == Token::String &&
             tokens[3].kind == Token::Code) {
    step.kind = RuleStep::Constraint;
    step.name = word(1);
    step.text = tokens[2].text;
    step.code = tokens[3].text;
  } else if (key == "require" && tokens.size() == 2 && tokens[1].kind == Token::Code) {
    step.kind = RuleStep::Require;
    step.code = tokens[1].text;
  } else if (key == "create" && tokens.size() >= 3) {
    step.kind = RuleStep::Create;
    step.name = word(1);
    step.cppClass = word(2);
    // The section word last seen decides how the following tokens are read. For "types {T}
    // operands {a} {b}" the step gets one type and two operand expressions. A code token before
    // any section word is an error.
    std::string section;
    for (size_t i = 3; i < tokens.size(); ++i) {
      if (tokens[i].kind == Token::Word &&
          (tokens[i].text == "types" || tokens[i].text == "operands" ||
           tokens[i].text == "properties")) {
        section = tokens[i].text;
        continue;
      }
      if (section == "types" && tokens[i].kind == Token::Code)
        step.types.push_back(tokens[i].text);
      else if (section == "operands" && tokens[i].kind == Token::Code)
        step.operandExprs.push_back(tokens[i].text);
      else if (section == "properties" && tokens[i].kind == Token::Word && i + 1 < tokens.size() &&
               tokens[i + 1].kind == Token::Code) {
        // A property takes two tokens, its name and its code. The extra increment steps over the
        // code, so the loop does not meet it alone.
        step.propertyExprs.push_back({tokens[i].text, tokens[i + 1].text});
        ++i;
      } else {
        return error("unexpected '" + tokens[i].text + "' in 'create'");
      }
    }
  } else if (key == "replace" && tokens.size() == 4 && word(2) == "with") {
    step.kind = RuleStep::Replace;
    step.name = word(1);
    // A bare word after 'with' names an operation, a code token holds an expression. The text is
    // stored alike in both cases, and this flag keeps them apart.
    step.replaceWithOp = tokens[3].kind == Token::Word;
    step.text = tokens[3].text;
  } else {
    return error("unexpected line in a rule: '" + key + "'");
  }
  rule.steps.push_back(step);
  return true;
}

// Builds the tree of format elements. `stack` holds the lists being filled, the innermost last,
// and `groups` the open optional groups, so the stack is one longer than `groups`. On an error the
// elements read so far stay in `elements`.
bool Parser::parseFormat(const std::string &text, std::vector<FormatElement> &elements) {
  std::vector<std::vector<FormatElement> *> stack{&elements};
  // The stack points into the children of these groups. A vector could move them when a nested
  // group is opened; a deque leaves the others in place when its back is pushed or popped.
  std::deque<FormatElement> groups; // open optional groups; push_back keeps references
  size_t i = 0;
  auto current = [&]() -> std::vector<FormatElement> & { return *stack.back(); };
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    FormatElement element;
    if (c == '`') {
      size_t end = text.find('`', i + 1);
      if (end == std::string::npos)
        return error("unterminated literal in the format");
      element.kind = FormatElement::Literal;
      element.text = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '$' || c == '^') {
      if (c == '^') { // anchors the optional group at the element before it
        if (stack.size() < 2 || current().empty())
          return error("'^' outside an optional group");
        // The index counts within the group's own children. In (`,` $x^)? the literal is child 0
        // and $x is child 1, so the anchor is 1.
        groups.back().anchor = int(current().size()) - 1;
        ++i;
        continue;
      }
      size_t end = i + 1;
      while (end < text.size() && (std::isalnum((unsigned char)text[end]) || text[end] == '_'))
        ++end;
      // Operand is provisional: classifyFormat turns it into Attribute if the name proves to be a
      // property.
      element.kind = FormatElement::Operand; // resolved against the definition later
      element.text = text.substr(i + 1, end - i - 1);
      i = end;
    } else if (text.compare(i, 5, "type(") == 0) {
      size_t end = text.find(')', i);
      if (end == std::string::npos)
        return error("unterminated 'type('");
      std::string inner = trim(text.substr(i + 5, end - i - 5));
      // "type($x as Foo)" gives the text "x" and the type class "Foo". The argument ends at the
      // first ')', so the class name cannot contain parentheses.
      size_t as = inner.find(" as ");
      if (as != std::string::npos) {
        element.typeClass = trim(inner.substr(as + 4));
        inner = trim(inner.substr(0, as));
      }
      if (inner.empty() || inner[0] != '$')
        return error("expected 'type($name)'");
      element.kind = FormatElement::TypeOf;
      element.text = inner.substr(1);
      i = end + 1;
    } else if (text.compare(i, 9, "attr-dict") == 0) {
      element.kind = FormatElement::AttrDict;
      i += 9;
    } else if (text.compare(i, 8, "operands") == 0) {
      element.kind = FormatElement::AllOperands;
      i += 8;
    } else if (c == '(') {
      FormatElement group;
      group.kind = FormatElement::Optional;
      groups.push_back(group);
      // From here on elements go into the group's children, until the matching ')?' takes this
      // list off the stack.
      stack.push_back(&groups.back().children);
      ++i;
      continue;
    } else if (c == ')') {
      if (stack.size() < 2 || text.compare(i, 2, ")?") != 0)
        return error("expected ')?' closing an optional group");
      // The group is moved out before it is popped, and added only after the stack is popped too,
      // when current() is the enclosing list. A nested group thus ends up among its parent's
      // children.
      FormatElement group = std::move(groups.back());
      groups.pop_back();
      stack.pop_back();
      if (group.anchor < 0)
        return error("an optional group needs an anchor '^'");
      current().push_back(std::move(group));
      i += 2;
      continue;
    } else {
      return error(std::string("unexpected '") + c + "' in the format");
    }
    current().push_back(element);
  }
  // One entry, the caller's list, must remain; more means that the text ended inside a group.
  if (stack.size() != 1)
    return error("unclosed optional group in the format");
  return true;
}

// Checks the names in a format against the finished definition and goes into optional groups. It
// stops at the first unknown name, so one format gives at most one such error.
bool Parser::checkFormat(const OpDef &op, const std::vector<FormatElement> &elements) {
  for (const FormatElement &element : elements) {
    switch (element.kind) {
    case FormatElement::Operand:
      if (!op.findOperand(element.text) && !op.findProperty(element.text))
        return error("the format names '" + element.text + "', which is neither an operand " +
                     "group nor a property");
      break;
    case FormatElement::TypeOf:
      if (!op.findOperand(element.text) && !op.findResult(element.text))
        return error("type($" + element.text + ") names no operand or result group");
      break;
    case FormatElement::Optional:
      if (!checkFormat(op, element.children))
        return false;
      break;
    default:
      break;
    }
  }
  return true;
}

/// Turns `$name` elements that name properties into attribute elements.
void classifyFormat(const OpDef &op, std::vector<FormatElement> &elements) {
  for (FormatElement &element : elements) {
    if (element.kind == FormatElement::Operand && op.findProperty(element.text))
      element.kind = FormatElement::Attribute;
    if (element.kind == FormatElement::Optional)
      classifyFormat(op, element.children);
  }
}

// Checks the rules that need the whole operation. It stops at the first violation, so an operation
// with two problems shows the second only after the first is gone.
bool Parser::checkOp(const OpDef &op) {
  if (op.operationName.find('.') == std::string::npos)
    return error("the operation name '" + op.operationName + "' has no dialect prefix");
  if (op.summary.empty())
    return error(op.className + " has no summary");
  if (op.traits.empty())
    return error(op.className + " has no traits");
  if (op.syntax == OpDef::Syntax::Format && !checkFormat(op, op.format))
    return false;
  // With one variadic group its length follows from the total: of 5 operands in the groups a, rest
  // (variadic) and b, rest takes 5 - 2 = 3. With two such groups the total would not settle the
  // split.
  int variadicOperands = 0;
  for (const ValueGroup &group : op.operands)
    variadicOperands += group.variadic;
  int variadicResults = 0;
  for (const ValueGroup &group : op.results)
    variadicResults += group.variadic;
  if (variadicOperands > 1 || variadicResults > 1)
    return error(op.className + ": at most one variadic operand and one variadic result group");
  bool infers = op.hasTrait("InferTypeOpInterface::Trait");
  bool adaptorInference = op.hasTrait("InferTypeOpAdaptor");
  // Without an adaptor the result types can only come from the definition, so each result needs a
  // fixed type and a fixed count. An operation without results passes.
  if (infers && !adaptorInference)
    for (const ValueGroup &group : op.results)
      if (group.fixedType.empty() || group.variadic)
        return error(op.className + ": inference without an adaptor needs a fixed type on " +
                     "every result");
  // With a single variadic result group, 'typed' and 'range' would both ask for a builder that
  // takes a range of result types, so the two families exclude each other here.
  if (op.hasFamily("typed") && op.hasFamily("range") && op.results.size() == 1 &&
      op.results[0].variadic)
    return error(op.className + ": with one variadic result group the typed builders are the " +
                 "result-range ones");
  if ((op.hasFamily("inferring") || op.hasFamily("inferring-generic")) && !infers)
    return error(op.className + ": inferring builders need InferTypeOpInterface::Trait");
  return true;
}

// Returns the whole file or nothing: a single error discards the result, though the remaining
// lines are still read for further errors.
std::optional<DefinitionFile> Parser::run() {
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": error: cannot read the file\n";
    return std::nullopt;
  }
  DefinitionFile file;
  file.path = path;
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "dir/Foo.ops" gives "Foo" and "a.b.ops" gives "a.b". A name without a dot is kept whole, since
  // substr accepts npos as the length.
  file.baseName = name.substr(0, name.rfind('.'));

  // At most one of these is set, and it points at the last element of file.ops or file.rules.
  // Those vectors grow only while both are null, so the pointer stays valid until 'end'.
  OpDef *op = nullptr;
  RuleDef *rule = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::vector<Token> tokens;
    // A format is read by its own parser: it has punctuation of its own.
    if (op && trim(line).rfind("syntax format", 0) == 0) {
      tokens = {{Token::Word, "syntax"}, {Token::Word, "format"}};
      parseOpLine(*op, tokens, line);
      continue;
    }
    if (!tokenize(line, tokens))
      continue;
    if (tokens.empty())
      continue;
    const std::string &key = tokens[0].text;
    if (op || rule) {
      if (key == "end" && tokens.size() == 1) {
        if (op) {
          // The order matters: once property names have become attributes, checkFormat has only
          // operands and types left to look up.
          classifyFormat(*op, op->format);
          checkOp(*op);
        } else if (rule->rootName.empty()) {
          error(rule->className + " has no root");
        }
        // Closes the definition even when its checks failed, so that the lines after it are read
        // at file level again.
        op = nullptr;
        rule = nullptr;
      } else if (op) {
        parseOpLine(*op, tokens, line);
      } else {
        parseRuleLine(*rule, tokens);
      }
      continue;
    }
    if (key == "op" && tokens.size() == 3 && tokens[2].kind == Token::String) {
      file.ops.push_back({});
      op = &file.ops.back();
      // The line of the 'op' header, kept with the definition because lineNumber moves on.
      op->loc = {path, lineNumber};
      op->className = tokens[1].text;
      op->operationName = tokens[2].text;
    } else if (key == "rule" && tokens.size() == 2) {
      file.rules.push_back({});
      rule = &file.rules.back();
      rule->loc = {path, lineNumber};
      rule->className = tokens[1].text;
    } else if (key == "namespace" && tokens.size() == 2) {
      file.cppNamespace = tokens[1].text;
    } else if (key == "checks" && tokens.size() == 2) {
      file.checkSet = tokens[1].text;
    } else if (key == "include" && tokens.size() == 2 && tokens[1].kind == Token::String) {
      file.headerIncludes.push_back(tokens[1].text);
    } else if (key == "source-include" && tokens.size() == 2 &&
               tokens[1].kind == Token::String) {
      file.sourceIncludes.push_back(tokens[1].text);
    } else {
      error("unexpected line: '" + key + "'");
    }
  }
  // The file ended inside a definition. Its 'end' checks have not run, and the error carries the
  // number of the last line read.
  if (op || rule)
    error("missing 'end'");
  if (failed)
    return std::nullopt;
  return file;
}

} // namespace

std::optional<DefinitionFile> parseDefinitionFile(const std::string &path) {
  return Parser(path).run();
}

} // namespace opgen
