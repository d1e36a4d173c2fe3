// Output streams: buffering, number formatting and the standard streams.
#include "zeth/raw_ostream.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace zeth {

// Collects output in a buffer and passes it to the subclass's write_impl(), or passes each piece
// on at once when unbuffered. The buffer pointers start out null, so the inline operators find no
// room and fall back to write(), which allocates the buffer on first use. Number formatting goes
// through write() as well. Subclasses flush in their own destructors, because write_impl() can no
// longer reach them once the base destructor runs.
raw_ostream::~raw_ostream() = default;

void raw_ostream::SetUnbuffered() {
  flush();
  buffer.reset();
  // With all three pointers null, the inline operators see no room and send every non-empty piece
  // through write().
  bufferStart = bufferEnd = cursor = nullptr;
  unbuffered = true;
}

void raw_ostream::flushBuffer() {
  size_t size = size_t(cursor - bufferStart);
  // Rewinding before the hand-over means that a nested flush() finds nothing left to send.
  cursor = bufferStart;
  if (tiedTo)
    tiedTo->flush();
  write_impl(bufferStart, size);
}

raw_ostream &raw_ostream::write(const char *data, size_t size) {
  if (size == 0)
    return *this;
  if (unbuffered) {
    if (tiedTo)
      tiedTo->flush();
    write_impl(data, size);
    return *this;
  }
  if (!buffer) {
    size_t capacity = preferred_buffer_size();
    buffer = std::make_unique_for_overwrite<char[]>(capacity);
    bufferStart = cursor = buffer.get();
    bufferEnd = bufferStart + capacity;
  }
  size_t room = size_t(bufferEnd - cursor);
  if (size <= room) {
    std::memcpy(cursor, data, size);
    cursor += size;
    return *this;
  }
  // Fill the buffer, hand it over, then either buffer the rest or write a large tail directly.
  std::memcpy(cursor, data, room);
  cursor += room;
  data += room;
  size -= room;
  flushBuffer();
  size_t capacity = size_t(bufferEnd - bufferStart);
  // With 4096 bytes of capacity and 96 free, a 5000-byte write fills the 96, flushes, and sends
  // the other 4904 directly. A 200-byte write leaves 104 in the buffer. Order is kept because the
  // buffer is empty by now.
  if (size >= capacity) {
    write_impl(data, size);
    return *this;
  }
  std::memcpy(cursor, data, size);
  cursor += size;
  return *this;
}

raw_ostream &raw_ostream::writeSigned(long long value) {
  // The longest 64-bit decimal, sign included, takes 20 characters. to_chars adds no NUL, so the
  // length comes from result.ptr.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof(digits), value);
  return write(digits, size_t(result.ptr - digits));
}

raw_ostream &raw_ostream::writeUnsigned(unsigned long long value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof(digits), value);
  return write(digits, size_t(result.ptr - digits));
}

raw_ostream &raw_ostream::operator<<(double value) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof(text), value);
  return write(text, size_t(result.ptr - text));
}

raw_ostream &raw_ostream::operator<<(const void *pointer) {
  *this << "0x";
  return write_hex(reinterpret_cast<uintptr_t>(pointer));
}

raw_ostream &raw_ostream::write_hex(uint64_t value) {
  // A 64-bit value has at most 16 hexadecimal digits, so this fits exactly.
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof(digits), value, 16);
  return write(digits, size_t(result.ptr - digits));
}

raw_ostream &raw_ostream::indent(unsigned n) {
  static const char blanks[] = "                                ";
  // sizeof also counts the terminating NUL, which must not be written.
  constexpr unsigned chunk = sizeof(blanks) - 1;
  while (n > chunk) {
    write(blanks, chunk);
    n -= chunk;
  }
  return write(blanks, n);
}

raw_ostream &raw_ostream::write_escaped(StringRef text) {
  static const char hexDigits[] = "0123456789ABCDEF";
  for (char c : text) {
    switch (c) {
    case '\\':
      *this << '\\' << '\\';
      break;
    case '"':
      *this << '\\' << '"';
      break;
    case '\n':
      *this << '\\' << 'n';
      break;
    case '\t':
      *this << '\\' << 't';
      break;
    default: {
      // Where char is signed, bytes from 0x80 up are negative and would give a negative index into
      // hexDigits. As unsigned, 0xE9 is written as \E9.
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7f) {
        *this << c;
        break;
      }
      *this << '\\' << hexDigits[byte >> 4] << hexDigits[byte & 15];
      break;
    }
    }
  }
  return *this;
}

raw_string_ostream::~raw_string_ostream() { flush(); }
void raw_string_ostream::write_impl(const char *data, size_t size) { target.append(data, size); }

raw_svector_ostream::~raw_svector_ostream() { flush(); }
void raw_svector_ostream::write_impl(const char *data, size_t size) {
  target.append(data, data + size);
}

raw_fd_ostream::raw_fd_ostream(int fd, bool shouldClose)
    : raw_ostream(fd == STDERR_FILENO), fd(fd), shouldClose(shouldClose) {}

raw_fd_ostream::raw_fd_ostream(StringRef path, std::string &errorMessage)
    : raw_ostream(false), fd(-1), shouldClose(true) {
  errorMessage.clear();
  if (path == "-") {
    fd = STDOUT_FILENO;
    // Standard output is only borrowed, so close() must leave the descriptor open.
    shouldClose = false;
    return;
  }
  std::string pathText = path.str();
  // A signal can interrupt open() before it finishes; that is retried rather than reported.
  do {
    fd = ::open(pathText.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    errorMessage = "cannot open '" + pathText + "' for writing: " + std::strerror(errno);
    errorFlag = true;
    shouldClose = false;
  }
}

raw_fd_ostream::~raw_fd_ostream() { close(); }

void raw_fd_ostream::close() {
  // Buffered bytes have to go out while the descriptor is still open.
  flush();
  if (shouldClose && fd >= 0 && ::close(fd) != 0)
    errorFlag = true;
  // Clearing both fields makes a second close(), such as the destructor's, skip the system call.
  // Later output is discarded and sets the error flag, even if the descriptor was not owned.
  shouldClose = false;
  fd = -1;
}

void raw_fd_ostream::write_impl(const char *data, size_t size) {
  // Counted up front, so tell() also advances over bytes that are discarded or fail to be written.
  position += size;
  if (fd < 0) {
    errorFlag = true;
    return;
  }
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      errorFlag = true;
      return;
    }
    // The system may accept part of a request: if 3000 of 5000 bytes are taken, the next round
    // sends the remaining 2000.
    data += written;
    size -= size_t(written);
  }
}

raw_null_ostream::~raw_null_ostream() { flush(); }

raw_ostream &outs() {
  static raw_fd_ostream stream(STDOUT_FILENO, false);
  return stream;
}

raw_ostream &errs() {
  // outs() is constructed first so that it is destroyed after this stream, which flushes it.
  static raw_fd_ostream &stream = []() -> raw_fd_ostream & {
    raw_ostream &standardOutput = outs();
    static raw_fd_ostream standardError(STDERR_FILENO, false);
    // The initializer runs once, so the tie is in place before any caller receives the stream.
    standardError.tie(&standardOutput);
    return standardError;
  }();
  return stream;
}

raw_ostream &nulls() {
  static raw_null_ostream stream;
  return stream;
}

} // namespace zeth
