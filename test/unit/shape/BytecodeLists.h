// A bytecode writer and reader that keep the attributes of one properties record in a list,
// so that tests can look at what an operation class writes and feed it what it reads.
#pragma once

#include "norq/Bytecode/BytecodeOpInterface.h"

#include <vector>

namespace norq::shape::testing_support {

class AttributeListWriter : public DialectBytecodeWriter {
public:
  struct Entry {
    Attribute attr;
    bool optional;
  };
  void writeAttribute(Attribute attr) override { entries.push_back({attr, false}); }
  void writeOptionalAttribute(Attribute attr) override { entries.push_back({attr, true}); }
  void writeType(Type) override {}
  void writeVarInt(uint64_t) override {}
  void writeSignedVarInt(int64_t) override {}
  void writeOwnedString(StringRef) override {}

  std::vector<Entry> entries;
};

/// Hands out `attrs` in order; a null entry reads as an absent optional attribute.
class AttributeListReader : public DialectBytecodeReader {
public:
  AttributeListReader(NORQContext *context, std::vector<Attribute> attrs)
      : context(context), attrs(std::move(attrs)) {}

  InFlightDiagnostic emitError(const Twine &message = {}) override {
    return norq::emitError(UnknownLoc::get(context), message);
  }
  NORQContext *getContext() const override { return context; }
  LogicalResult readAttribute(Attribute &result) override {
    if (failed(readOptionalAttribute(result)))
      return failure();
    if (!result)
      return emitError("expected an attribute");
    return success();
  }
  LogicalResult readOptionalAttribute(Attribute &result) override {
    if (next == attrs.size())
      return emitError("read past the end of the record");
    result = attrs[next++];
    return success();
  }
  LogicalResult readType(Type &) override { return emitError("no types here"); }
  LogicalResult readVarInt(uint64_t &) override { return emitError("no integers here"); }
  LogicalResult readSignedVarInt(int64_t &) override { return emitError("no integers here"); }
  LogicalResult readString(StringRef &) override { return emitError("no strings here"); }

  size_t consumed() const { return next; }

private:
  NORQContext *context;
  std::vector<Attribute> attrs;
  size_t next = 0;
};

} // namespace norq::shape::testing_support
