#include "platform/RateConverter.h"

#include <cmath>
#include <soxr.h>
#include <stdexcept>
#include <string>

RateConverter::RateConverter(double inputRate, double outputRate)
    : inputRate_(inputRate), outputRate_(outputRate)
{
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_ = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (error || !soxr_)
        throw std::runtime_error(std::string("sample-rate converter: ") + soxr_strerror(error));
}

RateConverter::~RateConverter()
{
    soxr_delete(soxr_);
}

void RateConverter::process(const float* in, size_t count, std::vector<float>& out)
{
    if (count > 0)
        run(in, count, out);
}

void RateConverter::flush(std::vector<float>& out)
{
    run(nullptr, 0, out);
}

void RateConverter::run(const float* in, size_t count, std::vector<float>& out)
{
    // Room for this piece's share of the output plus what the filter may release with it.
    const size_t room =
        static_cast<size_t>(std::ceil(static_cast<double>(count) * outputRate_ / inputRate_)) + 1024;
    size_t consumed = 0;
    for (;;) {
        const size_t base = out.size();
        out.resize(base + room);
        size_t idone = 0, odone = 0;
        const float* piece = in ? in + consumed : nullptr;
        const soxr_error_t error =
            soxr_process(soxr_, piece, in ? count - consumed : 0, &idone, out.data() + base, room, &odone);
        out.resize(base + odone);
        if (error)
            throw std::runtime_error(std::string("sample-rate converter: ") + soxr_strerror(error));
        consumed += idone;
        // Input pieces are done once all of it is taken and the output did not fill the room;
        // the end of the stream is drained once a call gives nothing more.
        if (in ? (consumed >= count && odone < room) : odone == 0)
            break;
    }
}
