// The layout of a bytecode file, shared by the writer and the reader.
//
//   file      := magic version:varint section{6}
//   section   := id:byte length:varint payload      (ids in the order of `Section`)
//   strings   := count (length bytes){count}
//   names     := count dialect-name:string{count} count (dialect:index name:string){count}
//   types, attributes, locations
//             := count (kind:varint length:varint payload){count}
//   operations:= value-count op-count op{op-count}  (the top-level scope)
//
// Integers are unsigned LEB128 varints; signed ones are zigzag-encoded first. A reference to a
// table entry is its index; a reference that may be null is the index plus one, with 0 for
// null. Table entries may refer to entries of any table in any order: the reader decodes them
// on first use and rejects cycles. Values are numbered in definition order (block arguments
// when their block begins, results when their operation is read) within each scope: the top
// level, and the regions of each isolated-from-above operation, which start from 0 again.
//
// An operation is:
//   name:index flags:byte location:index
//   [attributes:index]                               when kHasAttributes
//   [count type:index{count}]                         when kHasResults
//   [count value:index{count}]                        when kHasOperands
//   [count block:index{count}]                        when kHasSuccessors (blocks of its region)
//   [length bytes]                                    when kPropertiesBlob
//   [properties:index]                                when kPropertiesAttribute
//   [count [value-count when kIsolated] region{count}] when kHasRegions
// with region := block-count block{block-count},
//      block  := arg-count (type:index location:index){arg-count} op-count op{op-count}.
#pragma once

#include <cstdint>

namespace norq::bytecode {

inline constexpr char kMagic[] = {'N', 'Q', 'B', 'C', '\0'};
inline constexpr unsigned kMagicSize = sizeof(kMagic);
inline constexpr uint64_t kVersion = 1;

/// The deepest nesting of regions that a file may hold; the text parser accepts the same.
inline constexpr unsigned kMaxNesting = 1000;
/// The deepest nesting of table entries (types, attributes, locations) within one another that
/// a file may hold. The text parser allows `kMaxNesting` levels of brackets, but some entries
/// take none: an attribute that holds a type (a tensor's encoding may be one, so every bracket
/// of a type can give two entries), an integer's type, a location held as an attribute, and
/// the innermost type or attribute of a nesting. This leaves room for all of them.
inline constexpr unsigned kMaxTableNesting = 2 * kMaxNesting + 8;

enum class Section : uint8_t { Strings, Names, Types, Attributes, Locations, Operations };
inline constexpr unsigned kNumSections = 6;

enum class TypeKind : uint8_t {
  DialectText, // string: the type as the printer writes it
  Index,
  None,
  Token,
  Integer,      // width signedness
  Float,        // kind
  RankedTensor, // rank extent{rank} element:type encoding:nullable-attribute
  UnrankedTensor,
  MemRef,
  Vector,
  Function, // count input:type{count} count result:type{count}
};
inline constexpr uint64_t kNumTypeKinds = uint64_t(TypeKind::Function) + 1;

enum class AttrKind : uint8_t {
  DialectText, // string: the attribute as the printer writes it
  Integer,     // type bits
  Float,       // type bits:8 bytes little-endian
  String,
  Array,
  Dictionary, // count (name:string value:attribute){count}
  Type,
  Unit,
  SymbolRef,     // root:string count nested:string{count}
  DenseElements, // type splat:byte count word{count}
  Location,
};
inline constexpr uint64_t kNumAttrKinds = uint64_t(AttrKind::Location) + 1;

enum class LocKind : uint8_t {
  Unknown,
  FileLineCol, // file:string line column
  Name,        // name:string child:location
  Fused,       // count location{count} metadata:nullable-attribute
  Other,       // attribute: a location class of another dialect
};
inline constexpr uint64_t kNumLocKinds = uint64_t(LocKind::Other) + 1;

/// A shape's extent: 0 for a dynamic one, else the zigzag form of the extent plus one, so that
/// dynamic extents (the minimum int64 value) take one byte instead of ten.
inline uint64_t encodeExtent(int64_t extent) {
  if (extent == INT64_MIN)
    return 0;
  return ((uint64_t(extent) << 1) ^ uint64_t(extent >> 63)) + 1;
}
inline int64_t decodeExtent(uint64_t encoded) {
  if (encoded == 0)
    return INT64_MIN;
  uint64_t zigzag = encoded - 1;
  return int64_t(zigzag >> 1) ^ -int64_t(zigzag & 1);
}

/// The flags byte of an operation.
enum OpFlags : uint8_t {
  kHasAttributes = 1 << 0,
  kHasResults = 1 << 1,
  kHasOperands = 1 << 2,
  kHasSuccessors = 1 << 3,
  kPropertiesBlob = 1 << 4,
  kPropertiesAttribute = 1 << 5,
  kHasRegions = 1 << 6,
  kIsolated = 1 << 7,
};

} // namespace norq::bytecode
