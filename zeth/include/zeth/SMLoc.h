// SMLoc: a position in a text buffer, as a pointer into it.
//
// A location does not own or know its buffer; whoever reads the text keeps the buffer alive
// and turns locations into lines and columns. A default location is invalid (null).
#pragma once

namespace zeth {

class SMLoc {
public:
  SMLoc() = default;
  static SMLoc getFromPointer(const char *pointer) {
    SMLoc loc;
    loc.pointer = pointer;
    return loc;
  }
  const char *getPointer() const { return pointer; }
  bool isValid() const { return pointer != nullptr; }

  // Locations in one buffer order by position.
  friend bool operator==(SMLoc lhs, SMLoc rhs) { return lhs.pointer == rhs.pointer; }
  friend bool operator!=(SMLoc lhs, SMLoc rhs) { return lhs.pointer != rhs.pointer; }
  friend bool operator<(SMLoc lhs, SMLoc rhs) { return lhs.pointer < rhs.pointer; }
  friend bool operator<=(SMLoc lhs, SMLoc rhs) { return lhs.pointer <= rhs.pointer; }
  friend bool operator>(SMLoc lhs, SMLoc rhs) { return lhs.pointer > rhs.pointer; }
  friend bool operator>=(SMLoc lhs, SMLoc rhs) { return lhs.pointer >= rhs.pointer; }

private:
  const char *pointer = nullptr;
};

} // namespace zeth
