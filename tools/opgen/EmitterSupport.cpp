// Text helpers, the table of property classes, and the builder list shared by the emitters.
#include "Emitters.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace opgen {

// Makes one pass over the pattern and does not rescan inserted text, so a `$` inside an argument
// comes out unchanged. A placeholder is a single digit: `$12` is argument 1 followed by the
// character 2. With {"StringAttr", "error"}, "$0 $1Attr" gives "StringAttr errorAttr".
std::string fmt(const std::string &pattern, std::initializer_list<std::string> args) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '$' && i + 1 < pattern.size() && std::isdigit((unsigned char)pattern[i + 1])) {
      size_t index = size_t(pattern[i + 1] - '0');
      // A digit without a matching argument adds nothing, and the placeholder itself is still
      // dropped.
      if (index < args.size())
        out += *(args.begin() + index);
      ++i;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

std::string camel(const std::string &name) {
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? char(std::toupper((unsigned char)c)) : c;
    upper = false;
  }
  return out;
}

std::string quote(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string substituteSelf(const std::string &code, const std::string &self) {
  static constexpr std::string_view placeholder = "$it";
  std::string out = code;
  // The search resumes behind the inserted text, so a `self` that itself holds `$it` is not
  // expanded again and the loop ends.
  for (size_t at = out.find(placeholder); at != std::string::npos;
       at = out.find(placeholder, at + self.size()))
    out.replace(at, placeholder.size(), self);
  return out;
}

std::string wrapList(const std::string &head, const std::vector<std::string> &items,
                     const std::string &tail) {
  constexpr size_t kColumns = 100;
  // Only the last line of `head` counts for the columns, since `head` may hold earlier lines.
  size_t headStart = head.rfind('\n') == std::string::npos ? 0 : head.rfind('\n') + 1;
  size_t align = head.size() - headStart;
  if (align > 60) // a long head: continue four blanks in from the head's own indentation
    align = head.find_first_not_of(' ', headStart) - headStart + 4;
  std::string out = head;
  size_t column = head.size() - headStart;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string item = items[i] + (i + 1 < items.size() ? "," : "");
    // The last item must leave room for the whole tail on its line. At column 80, an item of 19
    // characters (comma or tail included) still fits, 80 + 1 + 19 = 100, and one of 20 moves to
    // the next line.
    size_t extra = i + 1 == items.size() ? tail.size() : 0;
    bool first = i == 0;
    if (!first && column + 1 + item.size() + extra > kColumns) {
      out += "\n" + std::string(align, ' ');
      column = align;
    } else if (!first) {
      out += ' ';
      ++column;
    } else if (column + item.size() + extra > kColumns && column > align) {
      // The first item breaks only after a long head, where `align` lies left of the current
      // column; otherwise the new line would start at the same column and gain nothing.
      out += "\n" + std::string(align, ' ');
      column = align;
    }
    out += item;
    column += item.size();
  }
  return out + tail;
}

namespace {

// Opening minus closing parentheses, leaving out those inside double quotes; an escaped quote does
// not end the string. `f(")", g(x)` gives 1.
int parenBalance(const std::string &line) {
  int balance = 0;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"' && (i == 0 || line[i - 1] != '\\'))
      quoted = !quoted;
    else if (!quoted && c == '(')
      ++balance;
    else if (!quoted && c == ')')
      --balance;
  }
  return balance;
}


} // namespace

// Works line by line: a head that leaves a parenthesis open is joined with the following lines
// until the parentheses balance, then cut into head, parameters and tail for `wrapList`. Other
// lines are copied as they are.
std::string reflowSignatures(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    size_t indent = line.find_first_not_of(' ');
    auto startsWith = [&](const char *word) {
      return line.compare(indent, std::strlen(word), word) == 0;
    };
    // The npos test has to come first: `line[indent]` and `startsWith` need a valid position,
    // which a blank line does not have. Comment lines, preprocessor lines and the listed control
    // statements keep their layout even when they leave a parenthesis open.
    bool candidate = indent != std::string::npos && indent <= 2 && line[indent] != '/' &&
                     line[indent] != '#' && !startsWith("if ") && !startsWith("for ") &&
                     !startsWith("while ") && !startsWith("return ") &&
                     line.find('(') != std::string::npos && parenBalance(line) > 0;
    if (!candidate) {
      out += line + "\n";
      continue;
    }
    std::string joined = line;
    size_t last = i;
    while (parenBalance(joined) > 0 && last + 1 < lines.size()) {
      const std::string &next = lines[++last];
      joined += " " + next.substr(next.find_first_not_of(' '));
    }
    size_t open = joined.find('(');
    // The parenthesis that closes the first one.
    int depth = 0;
    size_t close = std::string::npos;
    // Tracks nesting so that parentheses inside a default argument do not end the list. For `f(int
    // a = g(), int b) const {` the tail is `) const {`.
    for (size_t k = open; k < joined.size(); ++k) {
      if (joined[k] == '(')
        ++depth;
      else if (joined[k] == ')' && --depth == 0) {
        close = k;
        break;
      }
    }
    if (close == std::string::npos) {
      out += line + "\n";
      continue;
    }
    out += wrapList(joined.substr(0, open + 1), splitTopLevel(joined.substr(open + 1, close - open - 1)),
                    joined.substr(close)) +
           "\n";
    i = last;
  }
  // Every line was written with a newline, so the one added to an unterminated last line is taken
  // back.
  if (!text.empty() && text.back() != '\n' && !out.empty())
    out.pop_back();
  return out;
}

std::string withoutDefault(const std::string &param) {
  size_t eq = param.find('=');
  std::string out = eq == std::string::npos ? param : param.substr(0, eq);
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

// Reads the identifier backwards from the end of the declaration, so the type in front needs no
// parsing: "const APInt &value = {}" gives "value".
std::string parameterName(const std::string &param) {
  std::string decl = withoutDefault(param);
  size_t end = decl.size();
  size_t begin = end;
  while (begin > 0 && (std::isalnum((unsigned char)decl[begin - 1]) || decl[begin - 1] == '_'))
    --begin;
  return decl.substr(begin, end - begin);
}

// Starts with the identity form, in which plain type and attribute class agree and `hasPlainForm`
// is false; a class not listed below keeps it. An empty `parseType` makes the format parser pass
// no type. The patterns are meant for `fmt`.
PropertyForm propertyForm(const Property &property) {
  PropertyForm form;
  const std::string &cls = property.attrClass;
  form.attrClass = cls;
  form.plainType = cls;
  form.paramType = cls;
  form.readPattern = "$0";
  form.makePattern = "$0";
  if (cls == "IntegerAttr") {
    form.plainType = "APInt";
    form.paramType = "const APInt &";
    form.readPattern = "$0.getValue()";
    // Built and parsed with the same index type, so both routes give the same kind of attribute.
    form.makePattern = "$1.getIntegerAttr($1.getIndexType(), $0)";
    form.parseType = "IndexType::get($0)";
  } else if (cls == "BoolAttr") {
    form.plainType = form.paramType = "bool";
    form.readPattern = "$0.getValue()";
    form.makePattern = "$1.getBoolAttr($0)";
    form.parseType = "IntegerType::get($0, 1)";
  } else if (cls == "StringAttr") {
    form.plainType = form.paramType = "StringRef";
    form.readPattern = "$0.getValue()";
    form.makePattern = "$1.getStringAttr($0)";
    form.parseType = "NoneType::get($0)";
  } else if (cls == "TypeAttr") {
    form.plainType = form.paramType = property.plainType.empty() ? "Type" : property.plainType;
    // A plain type of its own reads as null when the field is unset or holds another type.
    form.readPattern = property.plainType.empty() ? "$0.getValue()"
                                                  : "zeth::dyn_cast_or_null<" + property.plainType +
                                                        ">($0 ? $0.getValue() : Type())";
    form.makePattern = "TypeAttr::get($0)";
  }
  return form;
}

std::string typeCheckName(const DefinitionFile &file, int number) {
  return "__norq_vyr_local_type_constraint_" + file.checkSet + std::to_string(number);
}
std::string attrCheckName(const DefinitionFile &file, int number) {
  return "__norq_vyr_local_attr_constraint_" + file.checkSet + std::to_string(number);
}
std::string regionCheckName(const DefinitionFile &file, int number) {
  return "__norq_vyr_local_region_constraint_" + file.checkSet + std::to_string(number);
}

namespace {

void addOperandParams(const OpDef &op, std::vector<std::string> &params) {
  for (const ValueGroup &group : op.operands)
    params.push_back((group.variadic ? "ValueRange " : "Value ") + group.name);
}

void addPropertyParams(const OpDef &op, bool plain, std::vector<std::string> &params) {
  for (const Property &property : op.properties) {
    PropertyForm form = propertyForm(property);
    // An optional property keeps its attribute class even in a plain builder, because a null
    // attribute can stand for an unset one.
    bool usePlain = plain && property.required && form.hasPlainForm();
    std::string type = usePlain ? form.paramType : form.attrClass;
    params.push_back(type + (type.back() == '&' ? "" : " ") + property.name);
  }
}

// Uses the same test as `addPropertyParams`. When it is false, the plain pass would repeat the
// signatures of the first pass and produce duplicate overloads.
bool hasPlainVariant(const OpDef &op) {
  for (const Property &property : op.properties)
    if (property.required && propertyForm(property).hasPlainForm())
      return true;
  return false;
}

} // namespace

// The order is custom builders, then the families with attribute parameters, the same families
// with plain parameters, and last the generic ones. Families "typed" and "range" with a required
// StringAttr give typed, range, plain typed, plain range.
std::vector<BuilderShape> buildersOf(const OpDef &op) {
  std::vector<BuilderShape> builders;
  for (const BuilderSignature &custom : op.customBuilders)
    builders.push_back({"custom", custom.params, false});
  for (bool plain : {false, true}) {
    if (plain && !hasPlainVariant(op))
      break;
    for (const std::string &family : op.builderFamilies) {
      BuilderShape shape{family, {}, plain};
      if (family == "typed") {
        for (const ValueGroup &group : op.results)
          shape.params.push_back(group.variadic ? "TypeRange " + group.name + "Types"
                                                : "Type " + group.name + "Type");
      } else if (family == "range") {
        shape.params.push_back("TypeRange resultTypes");
      } else if (family != "inferring") {
        continue; // the generic families come once, below
      }
      addOperandParams(op, shape.params);
      addPropertyParams(op, plain, shape.params);
      builders.push_back(shape);
    }
  }
  std::string record = "const Properties &properties";
  for (const std::string &family : op.builderFamilies) {
    if (family == "generic") {
      builders.push_back({family,
                          {"TypeRange resultTypes", "ValueRange operands",
                           "ArrayRef<NamedAttribute> attributes = {}"},
                          false});
    } else if (family == "generic-record") {
      builders.push_back({family,
                          {"TypeRange resultTypes", "ValueRange operands", record,
                           "ArrayRef<NamedAttribute> attributes"},
                          false});
    } else if (family == "inferring-generic") {
      // This family brings its own record overload, while "generic" gets one only when
      // "generic-record" is listed too.
      builders.push_back(
          {family, {"ValueRange operands", "ArrayRef<NamedAttribute> attributes = {}"}, false});
      builders.push_back({family + "-record",
                          {"ValueRange operands", record, "ArrayRef<NamedAttribute> attributes"},
                          false});
    }
  }
  return builders;
}

} // namespace opgen
