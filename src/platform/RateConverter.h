#pragma once
// Sample-rate conversion of a mono stream of floats, over libsoxr at its high quality. Input may
// come in pieces of any size; the output follows without gaps, delayed by the filter. flush()
// drains what the filter still holds at the end of the stream.

#include <cstddef>
#include <vector>

struct soxr;

class RateConverter {
public:
    RateConverter(double inputRate, double outputRate);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    double inputRate() const { return inputRate_; }
    double outputRate() const { return outputRate_; }
    // Appends the converted samples of `in` to `out`.
    void process(const float* in, std::size_t count, std::vector<float>& out);
    void flush(std::vector<float>& out);

private:
    void run(const float* in, std::size_t count, std::vector<float>& out);
    double inputRate_, outputRate_;
    soxr* soxr_ = nullptr;
};
