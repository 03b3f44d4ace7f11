#pragma once

#include <cstddef>
#include <cstdint>

namespace nuv {

// Entry points for a coverage-guided fuzzer (the usual "bytes in, 0 out" shape, so a fuzzer's
// driver only has to forward its input). Each hands the bytes, read as UTF-8, to one decoder as
// untrusted text. Refusal with a NuvError is the normal outcome and is swallowed. Whatever a decoder
// accepts must keep the codec's promises, checked here: the result is a valid document (its JSON
// reads back), and re-encoding is stable. A broken promise throws std::logic_error, which a fuzzer
// reports as a crash; so does anything else that escapes the decoder.

// Web designer code: decode; when nothing stops export, encode → decode → encode gives the same text.
int fuzzWebsiteCode(const std::uint8_t* data, std::size_t size);

// Toolkit code: decode; the result always has no export issues and decode(encode(result)) == result.
int fuzzToolkitCode(const std::uint8_t* data, std::size_t size);

}  // namespace nuv
