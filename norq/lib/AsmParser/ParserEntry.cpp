// The entry points of the parser, the syntax of `builtin.module`, implicit terminators and
// the dialect hooks' defaults for types and attributes.
#include "OperationParser.h"

#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"

#include <atomic>

using namespace norq;
using namespace norq::detail;

namespace {
/// Lets the first error of a parse through to the context's other handlers and drops every
/// later one, so that a parse reports exactly one error with its notes. Warnings and remarks
/// pass untouched. The handler sees every diagnostic of the context while the parse runs, so
/// a context should not verify or parse other IR on another thread at the same time.
class ParseDiagnosticLatch : public ScopedDiagnosticHandler {
public:
  ParseDiagnosticLatch(NORQContext *context, SharedParserState &shared)
      : ScopedDiagnosticHandler(context) {
    setHandler([&shared](Diagnostic &diag) -> LogicalResult {
      if (diag.getSeverity() != DiagnosticSeverity::Error)
        return failure();
      shared.sawError = true;
      if (shared.reportedError)
        return success();
      shared.reportedError = true;
      return failure();
    });
  }
};

std::atomic<bool (*)(StringRef)> bytecodeDetector{nullptr};
std::atomic<BytecodeReaderFn> bytecodeReader{nullptr};
} // namespace

OwningOpRef<ModuleOp> norq::parseSourceString(StringRef text, NORQContext *context,
                                              const ParserConfig &config) {
  SharedParserState shared(text, context, config.bufferName, config.startLine);
  OwningOpRef<ModuleOp> module;
  {
    ParseDiagnosticLatch latch(context, shared);
    ParserState state(text, shared);
    OperationParser parser(state);
    module = ModuleOp::create(FileLineColLoc::get(shared.bufferName, shared.startLine, 1));
    if (parser.parseTopLevel(module->getBody()) || shared.sawError)
      return nullptr;
  }

  // A file that is one module is that module; anything else was wrapped in one.
  Block *body = module->getBody();
  if (!body->empty() && &body->front() == &body->back())
    if (auto inner = dyn_cast<ModuleOp>(&body->front())) {
      inner->remove();
      module = OwningOpRef<ModuleOp>(inner);
    }

  if (config.verifyAfterParse && failed(verify(module->getOperation())))
    return nullptr;
  return module;
}

OwningOpRef<ModuleOp> norq::parseSourceBuffer(StringRef buffer, NORQContext *context,
                                              const ParserConfig &config) {
  bool (*isBytecode)(StringRef) = bytecodeDetector.load();
  BytecodeReaderFn reader = bytecodeReader.load();
  if (isBytecode && reader && isBytecode(buffer))
    return reader(buffer, context, config);
  return parseSourceString(buffer, context, config);
}

void norq::registerBytecodeReader(bool (*isBytecode)(StringRef buffer), BytecodeReaderFn reader) {
  bytecodeReader.store(reader);
  bytecodeDetector.store(isBytecode);
}

/// Parses one type or attribute that must make up the whole of `text`.
template <typename Result, typename ParseFn>
static Result parseStandalone(StringRef text, NORQContext *context, StringRef what,
                              ParseFn &&parse) {
  SharedParserState shared(text, context, "<string>", 1);
  ParseDiagnosticLatch latch(context, shared);
  ParserState state(text, shared);
  Parser parser(state);
  Result result = parse(parser);
  if (!result)
    return {};
  if (!parser.is(Token::eof)) {
    (void)parser.emitError("unexpected characters after the " + what);
    return {};
  }
  if (shared.sawError)
    return {};
  return result;
}

Type norq::parseType(StringRef text, NORQContext *context) {
  return parseStandalone<Type>(text, context, "type",
                               [](Parser &parser) { return parser.parseType(); });
}

Attribute norq::parseAttribute(StringRef text, NORQContext *context) {
  return parseStandalone<Attribute>(text, context, "attribute",
                                    [](Parser &parser) { return parser.parseAttribute(); });
}

ParseResult ModuleOp::parse(OpAsmParser &parser, OperationState &state) {
  StringAttr name;
  if (succeeded(parser.parseOptionalSymbolName(name)))
    state.addAttribute(kSymNameAttrName, name);
  if (parser.parseOptionalAttrDictWithKeyword(state, {}))
    return failure();
  Region *body = state.addRegion();
  if (parser.parseRegion(*body))
    return failure();
  if (body->empty())
    body->push_back(new Block());
  return success();
}

void norq::impl::ensureRegionTerminator(
    Region &region, Builder &builder, Location loc,
    function_ref<Operation *(OpBuilder &, Location)> buildTerminator) {
  if (region.empty())
    region.push_back(new Block());
  Block &block = region.back();
  if (!block.empty() && block.back().mightHaveTrait<OpTrait::IsTerminator>())
    return;
  OpBuilder opBuilder(builder.getContext());
  opBuilder.setInsertionPointToEnd(&block);
  opBuilder.insert(buildTerminator(opBuilder, loc));
}

Type Dialect::parseType(DialectAsmParser &parser) const {
  (void)parser.emitError(parser.getCurrentLocation(),
                         "dialect '" + getNamespace() + "' provides no type parsing hook");
  return {};
}

Attribute Dialect::parseAttribute(DialectAsmParser &parser, Type) const {
  (void)parser.emitError(parser.getCurrentLocation(),
                         "dialect '" + getNamespace() + "' provides no attribute parsing hook");
  return {};
}
