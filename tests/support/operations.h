// Sequences of operations run on the library and on the brute-force models at once.
//
// A sequence is decoded from a stream of bytes: each byte picks an operation or one of its
// arguments, and the decoder turns any stream into valid operations (records that keep the vertex
// history free of repeated old indices and of cycles, and the edge history free of cycles, unless
// asked for cycles). Every operation runs on a vertex table, an edge table, two constraint bundles,
// two lists of each other kind and a gathered vector of vertex merges, on small index ranges so
// that matches and removed vertices are frequent; every answer and every exception is compared, and
// the lists, whose entries are not accessible, are compared through queries. The differential test
// feeds the decoder a seeded generator, the fuzzer its input. Nothing here depends on a test
// framework: a mismatch is returned as a description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace vorel::testing {

// Where the decoder takes its choices from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Returns the next byte, or 0 once the source is used up.
  virtual std::uint8_t next() = 0;
  // Returns whether every byte was taken.
  virtual bool exhausted() const = 0;
};

// The bytes of a buffer, as a fuzzer gives them. The buffer must outlive the source.
class BufferSource final : public ByteSource {
 public:
  BufferSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() override { return position_ < size_ ? data_[position_++] : 0; }
  bool exhausted() const override { return position_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// `length` bytes drawn from a generator seeded with `seed`.
class RandomSource final : public ByteSource {
 public:
  RandomSource(std::uint32_t seed, std::size_t length) : generator_(seed), remaining_(length) {}
  std::uint8_t next() override;
  bool exhausted() const override { return remaining_ == 0; }

 private:
  std::mt19937 generator_;
  std::size_t remaining_;
};

struct SequenceOptions {
  // Whether the decoder may now and then record a replacement that closes a cycle, which both
  // tables answer with `std::logic_error` when a walk meets it.
  bool cycles = false;
  // Whether every non-empty list answers through its index, however small; otherwise only the
  // lists above the library's scan limit do.
  bool index_every_list = false;
};

// Decodes operations from `source` until it is used up, runs each on the library and on the models
// and compares, then compares the whole state. Returns nullopt when everything agreed, otherwise a
// description of the first difference, followed by the operations that led to it.
std::optional<std::string> run_sequence(ByteSource& source, const SequenceOptions& options);

}  // namespace vorel::testing
