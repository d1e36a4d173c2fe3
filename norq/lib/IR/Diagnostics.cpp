// Diagnostics: composition, the handler stack and the default printing.
#include "norq/IR/Diagnostics.h"
#include "norq/IR/NORQContext.h"
#include "norq/IR/Operation.h"
#include "zeth/Compiler.h"

using namespace norq;

// Builds a diagnostic's text piece by piece and delivers it once it is finished. The emit
// functions at the end of the file ask the context's engine for an in-flight diagnostic, callers
// stream values into it, and its report hands it to the engine's emit. That offers it to the
// handlers from newest to oldest until one succeeds, and otherwise prints it to the error stream.
// A recursive mutex guards the handler list, while suppression is a count per thread, checked
// before the lock is taken.
StringRef norq::getSeverityName(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Note:
    return "note";
  case DiagnosticSeverity::Warning:
    return "warning";
  case DiagnosticSeverity::Error:
    return "error";
  case DiagnosticSeverity::Remark:
    return "remark";
  }
  // Reached only by a value outside the enumerators.
  return "error";
}

template <typename T> static std::string printToString(const T &value) {
  std::string text;
  raw_string_ostream os(text);
  os << value;
  return text;
}

Diagnostic &Diagnostic::operator<<(double value) {
  message += printToString(value);
  return *this;
}
Diagnostic &Diagnostic::operator<<(const APInt &value) {
  // Radix 10, signed: an 8-bit value with all bits set is appended as -1, not 255.
  message += value.toString(10, true);
  return *this;
}
Diagnostic &Diagnostic::operator<<(Type type) {
  message += printToString(type);
  return *this;
}
Diagnostic &Diagnostic::operator<<(Attribute attr) {
  message += printToString(attr);
  return *this;
}
Diagnostic &Diagnostic::operator<<(Location location) {
  message += printToString(location);
  return *this;
}
Diagnostic &Diagnostic::operator<<(const TypeRange &types) {
  // The separator goes before every type but the first, so an empty range appends nothing and two
  // types read like "i32, f32".
  bool first = true;
  for (Type type : types) {
    if (!first)
      message += ", ";
    first = false;
    *this << type;
  }
  return *this;
}
Diagnostic &Diagnostic::operator<<(ArrayRef<Type> types) { return *this << TypeRange(types); }
Diagnostic &Diagnostic::operator<<(Value value) {
  std::string text;
  raw_string_ostream os(text);
  value.print(os);
  message += text;
  return *this;
}
Diagnostic &Diagnostic::operator<<(Operation &op) {
  std::string text;
  raw_string_ostream os(text);
  op.print(os, /*generic=*/true);
  message += text;
  return *this;
}

Diagnostic &Diagnostic::attachNote(std::optional<Location> noteLoc) {
  // Without a location of its own the note takes its parent's. Notes are held by pointer, so the
  // returned reference stays good when more notes are attached.
  notes.push_back(std::make_unique<Diagnostic>(noteLoc ? *noteLoc : loc, DiagnosticSeverity::Note));
  return *notes.back();
}

void norq::printDiagnosticLocation(raw_ostream &os, Location loc, StringRef fileName) {
  if (auto file = findFileLineColLoc(loc)) {
    os << file->getFilename().getValue();
    if (file->getLine() != 0)
      os << ":" << file->getLine() << ":" << file->getColumn();
  } else if (!fileName.empty())
    os << fileName;
  else
    os << "<unknown>";
}

void Diagnostic::print(raw_ostream &os, StringRef fileName) const {
  printDiagnosticLocation(os, loc, fileName);
  os << ": ";
  os << getSeverityName(severity) << ": " << message << "\n";
  for (const auto &note : notes)
    note->print(os, fileName);
}

// Clearing both the diagnostic and the owner afterwards makes a second call do nothing, so one
// diagnostic is delivered at most once.
void InFlightDiagnostic::report() {
  if (owner && diag)
    owner->emit(std::move(*diag));
  diag.reset();
  owner = nullptr;
}

DiagnosticEngine::HandlerID DiagnosticEngine::registerHandler(HandlerTy handler) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  HandlerID id = nextID++;
  handlers.emplace_back(id, std::move(handler));
  return id;
}
// An unknown id is ignored. The loop returns right after the erase, which invalidates its
// iterator.
void DiagnosticEngine::eraseHandler(HandlerID id) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (auto it = handlers.begin(); it != handlers.end(); ++it)
    if (it->first == id) {
      handlers.erase(it);
      return;
    }
}
namespace {
// A depth and not a flag, so that nested suppressions work: after two constructors and one
// destructor the count is 1 and diagnostics are still dropped. Other threads keep their own count.
ZETH_INITIAL_EXEC_TLS thread_local unsigned suppressionDepth = 0;
} // namespace

DiagnosticSuppression::DiagnosticSuppression() { ++suppressionDepth; }
DiagnosticSuppression::~DiagnosticSuppression() { --suppressionDepth; }
bool DiagnosticSuppression::isActive() { return suppressionDepth != 0; }

void DiagnosticEngine::emit(Diagnostic &&diag) {
  if (suppressionDepth)
    return;
  // The lock is held while handlers run; being recursive, it lets a handler emit another
  // diagnostic on the same thread without deadlock.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The handler registered last is asked first. One that returns failure passes the diagnostic on
  // to the next older one.
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if (succeeded(it->second(diag)))
      return;
  // A remark that no handler took is dropped silently; the other severities are printed.
  if (diag.getSeverity() == DiagnosticSeverity::Remark)
    return;
  // The diagnostic and its notes are gathered in one string and written with a single call.
  std::string text;
  raw_string_ostream os(text);
  diag.print(os, defaultFileName);
  zeth::errs() << text;
}

ScopedDiagnosticHandler::ScopedDiagnosticHandler(NORQContext *context,
                                                 DiagnosticEngine::HandlerTy handler)
    : context(context) {
  setHandler(std::move(handler));
}
ScopedDiagnosticHandler::~ScopedDiagnosticHandler() {
  if (id)
    context->getDiagEngine().eraseHandler(id);
}
void ScopedDiagnosticHandler::setHandler(DiagnosticEngine::HandlerTy handler) {
  // The old registration goes first, so an object has at most one. The new handler is registered
  // as the newest, and is thus asked before those registered in between.
  if (id)
    context->getDiagEngine().eraseHandler(id);
  id = context->getDiagEngine().registerHandler(std::move(handler));
}

CapturedDiagnostics::CapturedDiagnostics(NORQContext *context) : ScopedDiagnosticHandler(context) {
  // Set in the body, when `diagnostics` is already constructed, because the handler stores into
  // it. Returning success keeps older handlers and the default printing from seeing the
  // diagnostic.
  setHandler([this](Diagnostic &diag) {
    diagnostics.push_back(std::move(diag));
    return success();
  });
}
std::vector<std::string> CapturedDiagnostics::messages() const {
  std::vector<std::string> result;
  // Gives strings such as "error: text", without location or notes.
  for (const Diagnostic &diag : diagnostics)
    result.push_back((getSeverityName(diag.getSeverity()) + ": " + diag.str()).str());
  return result;
}

static InFlightDiagnostic emitAt(Location loc, DiagnosticSeverity severity, const Twine &message) {
  InFlightDiagnostic diag = loc.getContext()->getDiagEngine().emit(loc, severity);
  if (!message.isTriviallyEmpty())
    diag << message;
  return diag;
}
InFlightDiagnostic norq::emitError(Location loc) {
  return emitAt(loc, DiagnosticSeverity::Error, {});
}
InFlightDiagnostic norq::emitError(Location loc, const Twine &message) {
  return emitAt(loc, DiagnosticSeverity::Error, message);
}
InFlightDiagnostic norq::emitWarning(Location loc) {
  return emitAt(loc, DiagnosticSeverity::Warning, {});
}
InFlightDiagnostic norq::emitWarning(Location loc, const Twine &message) {
  return emitAt(loc, DiagnosticSeverity::Warning, message);
}
InFlightDiagnostic norq::emitRemark(Location loc) {
  return emitAt(loc, DiagnosticSeverity::Remark, {});
}
InFlightDiagnostic norq::emitRemark(Location loc, const Twine &message) {
  return emitAt(loc, DiagnosticSeverity::Remark, message);
}
