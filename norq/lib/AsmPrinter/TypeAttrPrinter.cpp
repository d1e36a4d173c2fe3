// Printing of types, attributes and locations: the builtin ones in their textual syntax,
// dialect ones as `!dialect.` / `#dialect.` followed by what the dialect's hook writes.
#include "AsmPrinterImpl.h"
#include "IR/FloatFormats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace norq;

// ----- Lexical helpers -----------------------------------------------------------------------

static bool isIdentifierStart(char c) {
  // Plain range checks do not depend on the locale, and a byte outside ASCII fails all of them, so
  // a name with such a byte is printed quoted.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
static bool isIdentifierChar(char c) {
  // Digits, `$` and `.` count only after the first character: `a.b$0` stays bare, while `0a` and
  // `.a` get quotes.
  return isIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '.';
}
/// Whether `text` reads back as one bare identifier.
static bool isBareIdentifier(StringRef text) {
  // The empty test has to come first because `front()` needs a character; an empty name therefore
  // prints as `""`.
  if (text.empty() || !isIdentifierStart(text.front()))
    return false;
  return std::all_of(text.begin() + 1, text.end(), isIdentifierChar);
}

void AsmPrinter::Impl::printString(StringRef text) {
  os << '"';
  // Unescaped, a quote inside the text would end the literal early.
  os.write_escaped(text);
  os << '"';
}

void AsmPrinter::Impl::printKeywordOrString(StringRef keyword) {
  if (isBareIdentifier(keyword))
    os << keyword;
  else
    printString(keyword);
}

void AsmPrinter::Impl::printSymbolName(StringRef name) {
  os << '@';
  printKeywordOrString(name);
}

void AsmPrinter::Impl::printFloat(double value, FloatType type) {
  // No type means f64. `printAttribute` also ends up here with a null type when its cast to
  // `FloatType` fails.
  FloatType::Kind kind = type ? type.getKind() : FloatType::F64;
  if (!std::isfinite(value)) {
    // Infinities and NaNs have no decimal spelling: their bits in the type's format, as the
    // lexer reads integers.
    uint64_t bits = detail::floatToBits(value, kind);
    unsigned numDigits = detail::hexDigitsOf(kind);
    static const char digits[] = "0123456789ABCDEF";
    // Room for the prefix and 16 digits, which is all that 64 bits can fill.
    char text[18] = {'0', 'x'};
    // Highest digit first, leading zeros included. With four digits and bits 0x7C00, the shifts
    // are 12, 8, 4 and 0, giving `0x7C00`.
    for (unsigned i = 0; i < numDigits; ++i)
      text[2 + i] = digits[(bits >> (4 * (numDigits - 1 - i))) & 15];
    os.write(text, 2 + numDigits);
    return;
  }
  // The shortest text that reads back as the same value of the type, with a '.' in the
  // mantissa so that it never reads as an integer.
  char text[64];
  // An f32 value is narrowed before it is spelled: 0.1f widened to double would come out as
  // 0.10000000149011612 and not 0.1. The shortest form of a double needs at most 24 characters, so
  // the conversion cannot run out of buffer and `result.ec` is not consulted.
  auto result = kind == FloatType::F32 ? std::to_chars(text, text + sizeof(text), float(value))
                                       : std::to_chars(text, text + sizeof(text), value);
  StringRef spelled(text, size_t(result.ptr - text));
  // The `.0` belongs before the exponent, so the text is split there: `1e+20` becomes `1`, `.0`,
  // `e+20`. Without an exponent `find` gives `npos` and the mantissa is the whole text.
  size_t exponent = spelled.find('e');
  StringRef mantissa = spelled.substr(0, exponent);
  os << mantissa;
  if (!mantissa.contains('.'))
    os << ".0";
  if (exponent != StringRef::npos)
    os << spelled.substr(exponent);
}

// ----- Types ---------------------------------------------------------------------------------

void AsmPrinter::Impl::printTypeList(TypeRange types) {
  bool first = true;
  for (Type type : types) {
    if (!first)
      os << ", ";
    first = false;
    printType(type);
  }
}

void AsmPrinter::Impl::printResultTypes(TypeRange types) {
  // A lone function type keeps its parentheses, as in `() -> (() -> i32)`, so that its arrow is
  // not mistaken for part of the outer type. A lone null type goes to `printType` bare and prints
  // as its marker; an empty list prints `()`.
  if (types.size() == 1 && !isa_and_nonnull<FunctionType>(types[0])) {
    printType(types[0]);
    return;
  }
  os << '(';
  printTypeList(types);
  os << ')';
}

void AsmPrinter::Impl::printFunctionalType(TypeRange inputs, TypeRange results) {
  os << '(';
  printTypeList(inputs);
  os << ") -> ";
  printResultTypes(results);
}

/// `4x?x3x` for a shape (the element type follows).
static void printDimensions(raw_ostream &os, ArrayRef<int64_t> shape) {
  // Each extent brings its own trailing `x`, so rank 0 writes nothing and the element type stands
  // alone: `tensor<f32>`.
  for (int64_t extent : shape) {
    if (ShapedType::isDynamic(extent))
      os << '?';
    else
      os << extent;
    os << 'x';
  }
}

// Writes to `os` directly and not through `getStream`, so a pending operation name is not flushed
// here: it must already be out when a hook's output reaches this point. The same holds for the
// other printing methods below.
void AsmPrinter::Impl::printType(Type type) {
  if (!type) {
    os << "<<NULL TYPE>>";
    return;
  }
  // Signless integers take no prefix: `i32`, against `si32` and `ui32`.
  if (auto integer = dyn_cast<IntegerType>(type)) {
    if (integer.isSigned())
      os << 's';
    else if (integer.isUnsigned())
      os << 'u';
    os << 'i' << integer.getWidth();
    return;
  }
  if (isa<IndexType>(type)) {
    os << "index";
    return;
  }
  if (auto floatType = dyn_cast<FloatType>(type)) {
    // Indexed by `FloatType::Kind`: the entries must stay in the order of that enum, and a new
    // kind needs an entry here.
    static const char *const names[] = {"f16", "bf16", "f32", "f64"};
    os << names[floatType.getKind()];
    return;
  }
  if (auto tensor = dyn_cast<RankedTensorType>(type)) {
    os << "tensor<";
    printDimensions(os, tensor.getShape());
    printType(tensor.getElementType());
    if (Attribute encoding = tensor.getEncoding()) {
      os << ", ";
      printAttribute(encoding);
    }
    os << '>';
    return;
  }
  if (auto tensor = dyn_cast<UnrankedTensorType>(type)) {
    os << "tensor<*x";
    printType(tensor.getElementType());
    os << '>';
    return;
  }
  if (isa<MemRefType>(type) || isa<VectorType>(type)) {
    ShapedType shaped(type);
    os << (isa<MemRefType>(type) ? "memref<" : "vector<");
    printDimensions(os, shaped.getShape());
    printType(shaped.getElementType());
    os << '>';
    return;
  }
  if (auto function = dyn_cast<FunctionType>(type)) {
    printFunctionalType(function.getInputs(), function.getResults());
    return;
  }
  if (isa<NoneType>(type)) {
    os << "none";
    return;
  }
  if (isa<TokenType>(type)) {
    os << "token";
    return;
  }
  // Whatever no branch above has matched goes to its dialect. If that dialect keeps the default
  // hook, only the prefix is written.
  Dialect &dialect = type.getDialect();
  os << '!' << dialect.getNamespace() << '.';
  // The hook's printer wraps this same `Impl`, so nested types land in the same stream under the
  // same flags.
  DialectAsmPrinter printer(*this);
  dialect.printType(type, printer);
}

// ----- Attributes ----------------------------------------------------------------------------

/// An integer in the signedness of its type: unsigned types print without sign.
static void printIntegerValue(raw_ostream &os, const APInt &value, Type type) {
  // The type may be null or no integer type at all; the value then prints signed. The bits 0xFF of
  // width 8 give 255 for `ui8` and -1 for `i8` or `si8`. Both getters return 64 bits, so the value
  // has to fit in them.
  auto integer = dyn_cast_or_null<IntegerType>(type);
  if (integer && integer.isUnsigned())
    os << value.getZExtValue();
  else
    os << value.getSExtValue();
}

/// The elements of a dense attribute, nested by dimension: `[[1, 2], [3, 4]]`, `5` for a
/// splat, nothing for no elements. Iterative, so that the rank does not cost stack.
static void printDenseElements(raw_ostream &os, DenseElementsAttr attr) {
  Type elementType = attr.getElementType();
  bool isBool = elementType && elementType.isSignlessInteger(1);
  auto printElement = [&](int64_t index) {
    APInt value = attr.getElementAsAPInt(index);
    if (isBool)
      os << (value.isZero() ? "false" : "true");
    else
      printIntegerValue(os, value, elementType);
  };
  // A splat prints as its one value whatever the number of elements.
  if (attr.isSplat()) {
    printElement(0);
    return;
  }
  int64_t count = attr.getNumElements();
  if (count == 0)
    return;
  ShapedType type = attr.getType();
  if (type.getRank() == 0) {
    printElement(0);
    return;
  }
  ArrayRef<int64_t> shape = type.getShape();
  size_t rank = shape.size();
  // The position within each dimension; an element opens a bracket for each dimension it
  // begins and closes one for each it ends.
  SmallVector<int64_t, 4> position(rank, 0);
  // For shape 2x2, element 0 is at (0, 0) and opens two brackets; element 1 at (0, 1) opens none
  // and closes one; element 2 at (1, 0) opens one; element 3 closes both.
  for (int64_t index = 0; index < count; ++index) {
    // Counts the trailing zeros of the position: a dimension begins here only if all dimensions
    // inside it begin here too.
    size_t opening = rank;
    while (opening > 0 && position[opening - 1] == 0)
      --opening;
    if (index != 0)
      os << ", ";
    for (size_t i = opening; i < rank; ++i)
      os << '[';
    printElement(index);
    size_t dim = rank;
    // Advances like an odometer: a dimension that reaches its extent wraps to 0, closes its
    // bracket and carries into the next outer one; the first that does not wrap stops the carry.
    while (dim > 0) {
      --dim;
      if (++position[dim] < shape[dim])
        break;
      position[dim] = 0;
      os << ']';
    }
  }
}

void AsmPrinter::Impl::printAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elided) {
  auto isElided = [&](const NamedAttribute &attr) {
    StringRef name = attr.getNameStr();
    return std::find(elided.begin(), elided.end(), name) != elided.end();
  };
  // Lists already in order, the cheap case, are printed in place without a copy.
  bool sorted = true;
  for (size_t i = 1; i < attrs.size() && sorted; ++i)
    sorted = !(attrs[i] < attrs[i - 1]);
  // Declared outside the branch because `attrs` points into it during the loop below.
  SmallVector<NamedAttribute, 8> copy;
  if (!sorted) {
    copy.assign(attrs.begin(), attrs.end());
    std::stable_sort(copy.begin(), copy.end());
    attrs = copy;
  }
  os << '{';
  bool first = true;
  for (const NamedAttribute &attr : attrs) {
    // Skipped before the separator is written, so an elided entry leaves no stray comma; if all
    // are elided the result is `{}`.
    if (isElided(attr))
      continue;
    if (!first)
      os << ", ";
    first = false;
    printKeywordOrString(attr.getNameStr());
    Attribute value = attr.getValue();
    // A unit value is implied by the bare name. A null value is not: it prints `name = ` and the
    // null marker.
    if (value && isa<UnitAttr>(value))
      continue;
    os << " = ";
    printAttribute(value);
  }
  os << '}';
}

void AsmPrinter::Impl::printAttribute(Attribute attr, bool elideType) {
  if (!attr) {
    os << "<<NULL ATTRIBUTE>>";
    return;
  }
  if (auto integer = dyn_cast<IntegerAttr>(attr)) {
    Type type = integer.getType();
    if (type.isSignlessInteger(1)) {
      os << (integer.getValue().isZero() ? "false" : "true");
      return;
    }
    printIntegerValue(os, integer.getValue(), type);
    // Signless i64 is the type left unsaid: `5` is an i64, while `5 : i32` and `5 : si64` spell
    // theirs out.
    if (!elideType && !type.isSignlessInteger(64)) {
      os << " : ";
      printType(type);
    }
    return;
  }
  if (auto string = dyn_cast<StringAttr>(attr)) {
    printString(string.getValue());
    return;
  }
  if (auto dict = dyn_cast<DictionaryAttr>(attr)) {
    printAttrDict(dict.getValue());
    return;
  }
  if (auto array = dyn_cast<ArrayAttr>(attr)) {
    os << '[';
    bool first = true;
    for (Attribute element : array.getValue()) {
      if (!first)
        os << ", ";
      first = false;
      // `elideType` is not passed on, so elements carry their types even when the caller drops the
      // outer one: `[1 : i32, 2]`.
      printAttribute(element);
    }
    os << ']';
    return;
  }
  if (auto floatAttr = dyn_cast<FloatAttr>(attr)) {
    printFloat(floatAttr.getValueAsDouble(), dyn_cast<FloatType>(floatAttr.getType()));
    // Unlike i64 for integers, no float type is left unsaid: f64 is written as well.
    if (!elideType) {
      os << " : ";
      printType(floatAttr.getType());
    }
    return;
  }
  if (auto typeAttr = dyn_cast<TypeAttr>(attr)) {
    printType(typeAttr.getValue());
    return;
  }
  if (isa<UnitAttr>(attr)) {
    os << "unit";
    return;
  }
  if (auto symbol = dyn_cast<SymbolRefAttr>(attr)) {
    printSymbolName(symbol.getRootReference().getValue());
    for (FlatSymbolRefAttr nested : symbol.getNestedReferences()) {
      os << "::";
      printSymbolName(nested.getValue());
    }
    return;
  }
  if (auto dense = dyn_cast<DenseElementsAttr>(attr)) {
    os << "dense<";
    printDenseElements(os, dense);
    os << "> : ";
    printType(dense.getType());
    return;
  }
  if (auto loc = dyn_cast<LocationAttr>(attr)) {
    printLocation(loc);
    return;
  }
  Dialect &dialect = attr.getDialect();
  os << '#' << dialect.getNamespace() << '.';
  DialectAsmPrinter printer(*this);
  dialect.printAttribute(attr, printer);
}

// ----- Locations -----------------------------------------------------------------------------

/// A location inside `loc(...)`. Names can wrap locations to any depth in generated IR, so
/// the nesting is kept on a stack of its own: each entry is a location still to print or
/// punctuation still to write.
static void printLocationBody(AsmPrinter::Impl &printer, raw_ostream &os, LocationAttr root) {
  // Either `text` is set and is written as is, or it is null and `loc` is the location to print.
  struct Pending {
    LocationAttr loc;
    const char *text;
  };
  SmallVector<Pending, 8> stack;
  stack.push_back({root, nullptr});
  // The last entry pushed is printed first, so each case below pushes its parts in reverse,
  // closing punctuation first.
  while (!stack.empty()) {
    Pending next = stack.pop_back_val();
    if (next.text) {
      os << next.text;
      continue;
    }
    LocationAttr loc = next.loc;
    if (auto file = dyn_cast<FileLineColLoc>(loc)) {
      printer.printString(file.getFilename().getValue());
      os << ':' << file.getLine() << ':' << file.getColumn();
    } else if (auto name = dyn_cast<NameLoc>(loc)) {
      printer.printString(name.getName().getValue());
      Location child = name.getChildLoc();
      // An unknown child adds nothing, so the name prints alone: `"x"` and not `"x"(unknown)`.
      if (!child.isa<UnknownLoc>()) {
        os << '(';
        stack.push_back({LocationAttr(), ")"});
        stack.push_back({child, nullptr});
      }
    } else if (auto fused = dyn_cast<FusedLoc>(loc)) {
      os << "fused";
      if (Attribute metadata = fused.getMetadata()) {
        os << '<';
        // Metadata leaves this loop through `printAttribute`, so locations nested inside metadata
        // do use the call stack.
        printer.printAttribute(metadata);
        os << '>';
      }
      os << '[';
      stack.push_back({LocationAttr(), "]"});
      ArrayRef<Location> inner = fused.getLocations();
      // For two locations a and b the stack receives `]`, b, `, `, a and pops as `a, b]`.
      for (size_t i = inner.size(); i-- > 0;) {
        stack.push_back({inner[i], nullptr});
        if (i)
          stack.push_back({LocationAttr(), ", "});
      }
    } else {
      os << "unknown";
    }
  }
}

void AsmPrinter::Impl::printLocation(LocationAttr loc) {
  os << "loc(";
  // A null location reads the same as an unknown one: `loc(unknown)`.
  if (loc)
    printLocationBody(*this, os, loc);
  else
    os << "unknown";
  os << ')';
}

// ----- Entry points on the IR classes ------------------------------------------------------

void Type::print(raw_ostream &os) const { AsmPrinter::Impl(os).printType(*this); }
void Type::dump() const {
  print(zeth::errs());
  zeth::errs() << '\n';
}

void Attribute::print(raw_ostream &os, bool elideType) const {
  // This `Impl` has default flags and no name table; a value or block printed through it would
  // show as a marker.
  AsmPrinter::Impl(os).printAttribute(*this, elideType);
}
void Attribute::dump() const {
  print(zeth::errs());
  zeth::errs() << '\n';
}

// Dialects without types or attributes of their own are never asked to print one; the
// defaults write nothing.
void Dialect::printType(Type, DialectAsmPrinter &) const {}
// A dialect that defines attributes has to override this, or only its `#dialect.` prefix appears
// in the text.
void Dialect::printAttribute(Attribute, DialectAsmPrinter &) const {}
