// Diagnostics: messages about IR or input text, each with a location and a severity, routed
// through the context's handler stack.
//
// An `InFlightDiagnostic` collects a message and reports it when it is destroyed (or
// `report`ed), unless it was abandoned. Handlers are tried from the most recently registered
// one; the first that returns success consumes the diagnostic. With no handler, errors and
// warnings are printed to standard error as `FILE:LINE:COL: error: MESSAGE`.
//
// Thread safety: the engine serializes reporting, so diagnostics may be emitted from several
// threads; a handler runs under the engine's lock.
#pragma once

#include "norq/IR/Location.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norq {
class Operation;
class TypeRange;
class Value;

enum class DiagnosticSeverity { Note, Warning, Error, Remark };

StringRef getSeverityName(DiagnosticSeverity severity);

class Diagnostic {
public:
  Diagnostic(Location loc, DiagnosticSeverity severity) : loc(loc), severity(severity) {}
  Diagnostic(Diagnostic &&) = default;
  Diagnostic &operator=(Diagnostic &&) = default;

  Location getLocation() const { return loc; }
  DiagnosticSeverity getSeverity() const { return severity; }
  const std::string &str() const { return message; }

  Diagnostic &operator<<(const char *text) {
    message += text;
    return *this;
  }
  Diagnostic &operator<<(StringRef text) {
    message.append(text.data(), text.size());
    return *this;
  }
  Diagnostic &operator<<(const std::string &text) {
    message += text;
    return *this;
  }
  Diagnostic &operator<<(const Twine &text) {
    message += text.str();
    return *this;
  }
  Diagnostic &operator<<(char c) {
    message += c;
    return *this;
  }
  template <typename T>
  requires std::is_integral_v<T> &&
      (!std::is_same_v<T, char>)&&(!std::is_same_v<T, bool>)Diagnostic &
      operator<<(T value) {
    message += std::to_string(value);
    return *this;
  }
  Diagnostic &operator<<(double value);
  Diagnostic &operator<<(const APInt &value);
  Diagnostic &operator<<(Type type);
  Diagnostic &operator<<(Attribute attr);
  Diagnostic &operator<<(Location loc);
  /// Types joined by ", ".
  Diagnostic &operator<<(const TypeRange &types);
  Diagnostic &operator<<(ArrayRef<Type> types);
  Diagnostic &operator<<(Value value);
  /// The operation in its generic form.
  Diagnostic &operator<<(Operation &op);
  Diagnostic &operator<<(Operation *op) { return *this << *op; }

  /// Attaches a note, at `noteLoc` or at this diagnostic's location.
  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt);
  ArrayRef<std::unique_ptr<Diagnostic>> getNotes() const { return notes; }

  /// "FILE:LINE:COL: severity: message", with notes on the following lines.
  /// `fileName`, when given, stands in for a location that holds no file location (an
  /// unknown one, or a fused or named one without a file inside): "FILE: error: ...".
  void print(raw_ostream &os, StringRef fileName = {}) const;

private:
  Location loc;
  DiagnosticSeverity severity;
  std::string message;
  std::vector<std::unique_ptr<Diagnostic>> notes;
};

class DiagnosticEngine;

class [[nodiscard]] InFlightDiagnostic {
public:
  InFlightDiagnostic() = default;
  InFlightDiagnostic(DiagnosticEngine *owner, Diagnostic &&diag)
      : owner(owner), diag(std::move(diag)) {}
  InFlightDiagnostic(InFlightDiagnostic &&other) : owner(other.owner), diag(std::move(other.diag)) {
    other.owner = nullptr;
    other.diag.reset();
  }
  InFlightDiagnostic &operator=(InFlightDiagnostic &&) = delete;
  ~InFlightDiagnostic() { report(); }

  template <typename T> InFlightDiagnostic &operator<<(T &&value) & {
    if (diag)
      *diag << std::forward<T>(value);
    return *this;
  }
  template <typename T> InFlightDiagnostic &&operator<<(T &&value) && {
    if (diag)
      *diag << std::forward<T>(value);
    return std::move(*this);
  }

  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt) {
    return diag->attachNote(noteLoc);
  }
  bool isActive() const { return diag.has_value(); }
  Diagnostic *getUnderlyingDiagnostic() { return diag ? &*diag : nullptr; }

  void report();
  void abandon() { diag.reset(); }

  /// Every diagnostic in flight stands for a failure.
  operator LogicalResult() const { return failure(); }
  operator ParseResult() const { return ParseResult(failure()); }
  template <typename T> operator FailureOr<T>() const { return failure(); }

private:
  DiagnosticEngine *owner = nullptr;
  std::optional<Diagnostic> diag;
};

class DiagnosticEngine {
public:
  /// Returns success when the handler consumed the diagnostic.
  using HandlerTy = std::function<LogicalResult(Diagnostic &)>;
  using HandlerID = uint64_t;

  HandlerID registerHandler(HandlerTy handler);
  void eraseHandler(HandlerID id);

  InFlightDiagnostic emit(Location loc, DiagnosticSeverity severity) {
    return InFlightDiagnostic(this, Diagnostic(loc, severity));
  }
  void emit(Diagnostic &&diag);

  /// The name that the printing of unconsumed diagnostics gives a location holding no file
  /// location (see `Diagnostic::print`): a tool that reads one input names it here. Set it
  /// before diagnostics are emitted.
  void setDefaultFileName(std::string name) { defaultFileName = std::move(name); }

private:
  std::recursive_mutex mutex;
  std::vector<std::pair<HandlerID, HandlerTy>> handlers;
  HandlerID nextID = 1;
  std::string defaultFileName;
};

/// Drops the diagnostics that the constructing thread emits while it lives, whatever the
/// handlers: for asking a question (does this verify?) whose findings are nobody's
/// diagnostics. Other threads' diagnostics go their usual way.
class DiagnosticSuppression {
public:
  DiagnosticSuppression();
  ~DiagnosticSuppression();
  DiagnosticSuppression(const DiagnosticSuppression &) = delete;
  DiagnosticSuppression &operator=(const DiagnosticSuppression &) = delete;
  /// Whether the calling thread's diagnostics are being dropped.
  static bool isActive();
};

/// Registers a handler for its lifetime.
class ScopedDiagnosticHandler {
public:
  ScopedDiagnosticHandler(NORQContext *context, DiagnosticEngine::HandlerTy handler);
  ~ScopedDiagnosticHandler();
  ScopedDiagnosticHandler(const ScopedDiagnosticHandler &) = delete;
  ScopedDiagnosticHandler &operator=(const ScopedDiagnosticHandler &) = delete;

protected:
  explicit ScopedDiagnosticHandler(NORQContext *context) : context(context) {}
  void setHandler(DiagnosticEngine::HandlerTy handler);

private:
  NORQContext *context;
  DiagnosticEngine::HandlerID id = 0;
};

/// Captures every diagnostic for inspection, as tests need.
class CapturedDiagnostics : public ScopedDiagnosticHandler {
public:
  explicit CapturedDiagnostics(NORQContext *context);
  std::vector<Diagnostic> &get() { return diagnostics; }
  /// The messages, in order, each prefixed with its severity ("error: ...").
  std::vector<std::string> messages() const;
  void clear() { diagnostics.clear(); }

private:
  std::vector<Diagnostic> diagnostics;
};

/// Writes where a diagnostic at `loc` points, as its printed form begins: "FILE:LINE:COL", or
/// "FILE" alone for line 0, which stands for the file as a whole (bytecode has no lines to
/// point at). A location that holds no file location prints as `fileName`, or "<unknown>"
/// without one.
void printDiagnosticLocation(raw_ostream &os, Location loc, StringRef fileName = {});

InFlightDiagnostic emitError(Location loc);
InFlightDiagnostic emitError(Location loc, const Twine &message);
InFlightDiagnostic emitWarning(Location loc);
InFlightDiagnostic emitWarning(Location loc, const Twine &message);
InFlightDiagnostic emitRemark(Location loc);
InFlightDiagnostic emitRemark(Location loc, const Twine &message);

/// Reports the message at `loc` when a location is given; in every case returns failure.
template <typename... Args>
LogicalResult emitOptionalError(std::optional<Location> loc, Args &&...args) {
  if (loc)
    return (emitError(*loc) << ... << std::forward<Args>(args));
  return failure();
}

} // namespace norq
