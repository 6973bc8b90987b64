#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slx {

// A forward complex transform of a power-of-two size, radix 2, decimation in
// time, unscaled. Its tables are computed in double precision and kept as
// floats, so every build gives the same spectrum.
class Fft {
public:
    // `n` must be a power of two from 1 to 32768.
    explicit Fft(size_t n);

    size_t size() const { return n_; }

    // Transforms the first n entries of `re` and `im` in place.
    void process(float* re, float* im) const;

private:
    size_t n_;
    std::vector<uint16_t> bit_reversed_;
    std::vector<float> twiddle_re_;
    std::vector<float> twiddle_im_;
};

}  // namespace slx
