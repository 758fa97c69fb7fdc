#pragma once

#include "archive/Stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vorlane {

// The engine stores almost every numeric parameter as an init value: a class
// name followed by that class's body.
class TRSndInitValue {
public:
    TRSndInitValue() = default;
    TRSndInitValue(const TRSndInitValue&) = delete;
    TRSndInitValue& operator=(const TRSndInitValue&) = delete;
    virtual ~TRSndInitValue() = default;

    // Reads exactly this class's body.
    virtual void LoadFromStream(Stream& stream) = 0;
};

class TRSndInitValueConst_ubiF32 final : public TRSndInitValue {
public:
    void LoadFromStream(Stream& stream) override;
    float FValue = 0.0F;
};

class TRSndInitValueConst_ubiS32 final : public TRSndInitValue {
public:
    void LoadFromStream(Stream& stream) override;
    std::int32_t FValue = 0;
};

class TRSndInitValueRange_ubiF32 final : public TRSndInitValue {
public:
    void LoadFromStream(Stream& stream) override;
    float FMin = 0.0F;
    float FMax = 0.0F;
};

class TRSndInitValueConst_ubiVector3 final : public TRSndInitValue {
public:
    void LoadFromStream(Stream& stream) override;
    float FX = 0.0F;
    float FY = 0.0F;
    float FZ = 0.0F;
};

class TRSndInitValueSequence_ubiF32 final : public TRSndInitValue {
public:
    void LoadFromStream(Stream& stream) override;
    std::vector<std::unique_ptr<TRSndInitValue>> FItems;
};

class TRSndVirtualPanning final : public TRSndInitValue {
public:
    void LoadFromStream(Stream& stream) override;
    std::array<float, 6> FValues{};
};

// The class names as they stand in the stream, matched byte for byte.
namespace InitValueClass {
inline constexpr std::string_view ConstF32 = "snd::InitValueConst < ubiF32 >";
inline constexpr std::string_view ConstS32 = "snd::InitValueConst < ubiS32 >";
inline constexpr std::string_view RangeF32 = "snd::InitValueRange < ubiF32 >";
inline constexpr std::string_view SequenceF32 = "snd::InitValueSequence < ubiF32 >";
inline constexpr std::string_view ConstVector3 = "snd::InitValueConst < ubi::Vector3 >";
inline constexpr std::string_view VirtualPanning = "snd::VirtualPanning";
} // namespace InitValueClass

// Reads a class name and that class's body. A name outside the table makes a
// ubiS32 constant from the next 4 bytes. Never returns null.
std::unique_ptr<TRSndInitValue> ReadInitValue(Stream& stream);

// A presence byte, then (when not 0) a discarded label and an init value.
// Returns null when absent.
std::unique_ptr<TRSndInitValue> ReadOptionalValue(Stream& stream);

// Evaluate an init value; an absent one (null) counts as 0. A range draws a new
// number from the shared generator at every call; the kinds that are kept but
// never evaluated give 0.
float SingleValue(const TRSndInitValue* value);
std::int32_t IntegerValue(const TRSndInitValue* value);

} // namespace vorlane
