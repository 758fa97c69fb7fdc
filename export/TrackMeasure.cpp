/*
 * Packs a track's measurements into bytes and unpacks them again, and keeps the running sample
 * peak. The bytes carry no field names, so Serialized and Of must list the same fields in the same
 * order. Values are in the machine's own layout, which suits two processes of one program.
 */
#include "export/TrackMeasure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vorlane {
namespace {

// Fixed-width values through the worker's pipe.
class ResultWriter {
public:
    // Copies the object as it lies in memory, so Value must be trivially copyable; a vector takes
    // the overload below, which writes its size first.
    template <typename Value> ResultWriter& operator<<(const Value& value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    ResultWriter& operator<<(const std::vector<double>& values) {
        *this << values.size();
        bytes_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
        return *this;
    }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

class ResultReader {
public:
    explicit ResultReader(std::string_view bytes) : bytes_(bytes) {}
    template <typename Value> ResultReader& operator>>(Value& value) {
        Take(&value, sizeof value);
        return *this;
    }
    ResultReader& operator>>(std::vector<double>& values) {
        std::size_t size = 0;
        *this >> size;
        values.resize(size);
        Take(values.data(), size * sizeof(double));
        return *this;
    }

private:
    void Take(void* to, std::size_t size) {
        if (bytes_.size() < size) {
            throw std::runtime_error("a worker process sent a short result");
        }
        if (size == 0) {
            return; // an empty vector's data may be null, which memcpy may not take
        }
        std::memcpy(to, bytes_.data(), size);
        bytes_.remove_prefix(size);
    }
    // A view that shrinks from the front as values are taken; the caller's bytes must outlive the
    // reader.
    std::string_view bytes_;
};

} // namespace

void TrackMeasure::NotePeak(std::span<const std::int16_t> samples) {
    int highest = 0;
    for (const auto sample : samples) {
        // Widened to int first because -32768 has no positive 16-bit counterpart; it gives 32768 /
        // 32768.0 = 1.0, full scale.
        highest = std::max(highest, std::abs(static_cast<int>(sample)));
    }
    peak = std::max(peak, highest / 32768.0);
}

std::string TrackMeasure::Serialized() const {
    ResultWriter out;
    out << frames << cut << peak << truePeak << blocks;
    return out.Take();
}

TrackMeasure TrackMeasure::Of(std::string_view bytes) {
    TrackMeasure measured;
    ResultReader(bytes) >> measured.frames >> measured.cut >> measured.peak >> measured.truePeak >>
        measured.blocks;
    return measured;
}

} // namespace vorlane
