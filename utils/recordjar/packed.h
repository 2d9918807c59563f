// recordjar::packed: how a Record holds its fields in one string (internal
// to the recordjar package).
//
// Each field is an entry: the name's length and the value's length (8 bytes
// each, in host byte order), then the name's bytes, then the value's bytes.
// Entries follow each other with nothing between them. A Record is one
// allocation whatever its number of fields, which keeps the memory of large
// worlds small and reading them quick.
#ifndef TAVROSK_UTILS_RECORDJAR_PACKED_H_
#define TAVROSK_UTILS_RECORDJAR_PACKED_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace recordjar::packed {

// The bytes of an entry's two lengths.
inline constexpr size_t kHeaderSize = 2 * sizeof(uint64_t);

// One entry, read in place: views into the pack.
struct Entry {
  std::string_view name;
  std::string_view value;
  size_t end;  // where the next entry begins
};

// The length stored at `at`.
inline uint64_t load(const char* at) {
  uint64_t n;
  std::memcpy(&n, at, sizeof n);
  return n;
}

// Stores the length `n` at `at`.
inline void store(char* at, uint64_t n) { std::memcpy(at, &n, sizeof n); }

// The entry beginning at `start`, which must be the start of an entry.
inline Entry At(std::string_view pack, size_t start) {
  const uint64_t name_size = load(pack.data() + start);
  const uint64_t value_size = load(pack.data() + start + sizeof(uint64_t));
  const char* name = pack.data() + start + kHeaderSize;
  return {std::string_view(name, name_size),
          std::string_view(name + name_size, value_size),
          start + kHeaderSize + name_size + value_size};
}

// Sets the value length of the entry beginning at `start`.
inline void StoreValueSize(std::string& pack, size_t start, uint64_t size) {
  store(pack.data() + start + sizeof(uint64_t), size);
}

// Appends an entry header with both lengths zero.
inline void AppendEmptyHeader(std::string& pack) {
  static constexpr char kZeros[kHeaderSize] = {};
  pack.append(kZeros, kHeaderSize);
}

// Appends an entry.
inline void Append(std::string& pack, std::string_view name,
                   std::string_view value) {
  char header[kHeaderSize];
  store(header, name.size());
  store(header + sizeof(uint64_t), value.size());
  pack.append(header, kHeaderSize);
  pack.append(name);
  pack.append(value);
}

}  // namespace recordjar::packed

#endif  // TAVROSK_UTILS_RECORDJAR_PACKED_H_
