// raw_ostream: a small, fast output stream without locales, exceptions or formatting state.
//
// A stream either buffers its output (it then hands full buffers to `write_impl`) or writes
// every piece straight through. Subclasses own their destination:
//   raw_string_ostream   appends to a caller-owned std::string (unbuffered);
//   raw_svector_ostream  appends to a caller-owned SmallVectorImpl<char> (unbuffered);
//   raw_fd_ostream       writes to a file descriptor (buffered, except for standard error);
//   raw_null_ostream     discards everything.
// Destructors flush. `outs()` is a buffered standard output flushed at exit; `errs()` is an
// unbuffered standard error that flushes `outs()` first, so the two interleave in order.
//
// Thread safety: a stream is not thread-safe; give each thread its own or guard it.
#pragma once

#include "zeth/SmallVector.h"
#include "zeth/StringRef.h"
#include "zeth/Twine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace zeth {

class raw_ostream {
public:
  /// A buffered stream gets its buffer on first write.
  explicit raw_ostream(bool unbuffered = false) : unbuffered(unbuffered) {}
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  /// REQUIRES: the subclass has flushed (its destructor calls flush()).
  virtual ~raw_ostream();

  raw_ostream &write(const char *data, size_t size);
  raw_ostream &write(unsigned char c) { return *this << static_cast<char>(c); }

  raw_ostream &operator<<(char c) {
    if (cursor < bufferEnd) {
      *cursor++ = c;
      return *this;
    }
    return write(&c, 1);
  }
  raw_ostream &operator<<(unsigned char c) { return *this << static_cast<char>(c); }
  raw_ostream &operator<<(signed char c) { return *this << static_cast<char>(c); }
  raw_ostream &operator<<(StringRef text) {
    size_t size = text.size();
    if (size <= size_t(bufferEnd - cursor)) {
      if (size)
        std::memcpy(cursor, text.data(), size);
      cursor += size;
      return *this;
    }
    return write(text.data(), size);
  }
  raw_ostream &operator<<(const char *text) { return *this << StringRef(text); }
  raw_ostream &operator<<(const std::string &text) { return *this << StringRef(text); }
  raw_ostream &operator<<(std::string_view text) { return *this << StringRef(text); }
  raw_ostream &operator<<(const Twine &text) { return *this << StringRef(text.str()); }
  raw_ostream &operator<<(int value) { return writeSigned(value); }
  raw_ostream &operator<<(long value) { return writeSigned(value); }
  raw_ostream &operator<<(long long value) { return writeSigned(value); }
  raw_ostream &operator<<(unsigned value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned long value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned long long value) { return writeUnsigned(value); }
  /// The shortest text that reads back as the same double ("0.1", "1e+100", "inf", "nan").
  raw_ostream &operator<<(double value);
  /// The address in lower-case hexadecimal with a "0x" prefix.
  raw_ostream &operator<<(const void *pointer);

  /// `n` blanks.
  raw_ostream &indent(unsigned n);
  /// Writes `text` with `\\`, `\"`, `\n` and `\t` escaped, and every other byte outside the
  /// printable ASCII range as `\XX` (two upper-case hexadecimal digits).
  raw_ostream &write_escaped(StringRef text);
  /// `value` in lower-case hexadecimal, without a prefix.
  raw_ostream &write_hex(uint64_t value);

  /// Hands buffered bytes to the destination.
  void flush() {
    if (cursor != bufferStart)
      flushBuffer();
  }
  /// Bytes written so far, buffered ones included.
  uint64_t tell() const { return current_pos() + uint64_t(cursor - bufferStart); }

  /// Writes through from now on (buffered bytes are flushed first).
  void SetUnbuffered();
  bool isUnbuffered() const { return unbuffered; }
  /// Flushes `other` before each write to this stream (nullptr unties).
  void tie(raw_ostream *other) { tiedTo = other; }

protected:
  /// Writes `size` bytes to the destination; the only place output leaves the stream.
  virtual void write_impl(const char *data, size_t size) = 0;
  /// Bytes that have reached the destination so far.
  virtual uint64_t current_pos() const = 0;
  /// The buffer size a buffered stream allocates.
  virtual size_t preferred_buffer_size() const { return 4096; }

private:
  raw_ostream &writeSigned(long long value);
  raw_ostream &writeUnsigned(unsigned long long value);
  void flushBuffer();

  std::unique_ptr<char[]> buffer;
  char *bufferStart = nullptr;
  char *bufferEnd = nullptr;
  char *cursor = nullptr;
  raw_ostream *tiedTo = nullptr;
  bool unbuffered;
};

/// Appends to a std::string that the caller owns and keeps alive.
class raw_string_ostream : public raw_ostream {
public:
  explicit raw_string_ostream(std::string &target) : raw_ostream(true), target(target) {}
  ~raw_string_ostream() override;
  std::string &str() { return target; }

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return target.size(); }
  std::string &target;
};

/// Appends to a SmallVectorImpl<char> that the caller owns and keeps alive.
class raw_svector_ostream : public raw_ostream {
public:
  explicit raw_svector_ostream(SmallVectorImpl<char> &target) : raw_ostream(true), target(target) {}
  ~raw_svector_ostream() override;
  StringRef str() const { return StringRef(target.data(), target.size()); }

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return target.size(); }
  SmallVectorImpl<char> &target;
};

/// Writes to a file descriptor. Write errors are remembered, not reported: check has_error().
class raw_fd_ostream : public raw_ostream {
public:
  /// Writes to `fd`, closing it on destruction when `shouldClose`.
  raw_fd_ostream(int fd, bool shouldClose);
  /// Opens `path` for writing, truncating it ("-" means standard output). On failure,
  /// `errorMessage` says why, has_error() is true and output is discarded.
  raw_fd_ostream(StringRef path, std::string &errorMessage);
  ~raw_fd_ostream() override;

  bool has_error() const { return errorFlag; }
  void clear_error() { errorFlag = false; }
  /// Flushes and closes the descriptor (if this stream owns it).
  void close();

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return position; }
  int fd;
  bool shouldClose;
  bool errorFlag = false;
  uint64_t position = 0;
};

/// Discards everything written to it.
class raw_null_ostream : public raw_ostream {
public:
  raw_null_ostream() : raw_ostream(true) {}
  ~raw_null_ostream() override;

private:
  void write_impl(const char *, size_t size) override { position += size; }
  uint64_t current_pos() const override { return position; }
  uint64_t position = 0;
};

/// Standard output, buffered, flushed at exit.
raw_ostream &outs();
/// Standard error, unbuffered; flushes outs() before writing.
raw_ostream &errs();
/// A stream that discards everything.
raw_ostream &nulls();

} // namespace zeth
