/*
 * Turns serialized parameters into polymorphic value objects and later evaluates them to plain
 * numbers. ReadInitValue picks the class by name, then lets the new object read its own body; a
 * sequence body calls back into it for each item, so reading is recursive and a per-thread depth
 * count bounds it. Evaluation goes by the object's dynamic type, and a kind that doesn't fit the
 * requested number yields 0.
 */
#include "sound/InitValue.h"

#include "archive/StringReaders.h"
#include "audio/Random.h"

#include <string>

namespace vorlane {
namespace {

// Sequence values hold init values of their own; a damaged stream must not be
// able to nest them until the stack runs out.
constexpr int MaxNesting = 32;
// Sequences now being read on this thread; loads on other threads keep their own depth.
thread_local int nesting = 0;

class NestingGuard {
public:
    explicit NestingGuard(Stream& stream) {
        // Checked before the increment: if Fail throws, the destructor doesn't run, so the count
        // must not have moved. With 32 sequences open, the 33rd fails.
        if (nesting == MaxNesting) {
            stream.Fail("init values nested more than " + std::to_string(MaxNesting) + " deep");
        }
        ++nesting;
    }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    ~NestingGuard() { --nesting; }
};

std::unique_ptr<TRSndInitValue> CreateInitValue(std::string_view className) {
    namespace Class = InitValueClass;
    if (className == Class::ConstF32) {
        return std::make_unique<TRSndInitValueConst_ubiF32>();
    }
    if (className == Class::ConstS32) {
        return std::make_unique<TRSndInitValueConst_ubiS32>();
    }
    if (className == Class::RangeF32) {
        return std::make_unique<TRSndInitValueRange_ubiF32>();
    }
    if (className == Class::SequenceF32) {
        return std::make_unique<TRSndInitValueSequence_ubiF32>();
    }
    if (className == Class::ConstVector3) {
        return std::make_unique<TRSndInitValueConst_ubiVector3>();
    }
    if (className == Class::VirtualPanning) {
        return std::make_unique<TRSndVirtualPanning>();
    }
    // The fallback also keeps the result non-null, which ReadInitValue relies on.
    return std::make_unique<TRSndInitValueConst_ubiS32>();
}

} // namespace

void TRSndInitValueConst_ubiF32::LoadFromStream(Stream& stream) {
    FValue = ReadF32(stream);
}

void TRSndInitValueConst_ubiS32::LoadFromStream(Stream& stream) {
    FValue = ReadI32(stream);
}

void TRSndInitValueRange_ubiF32::LoadFromStream(Stream& stream) {
    FMin = ReadF32(stream);
    FMax = ReadF32(stream);
}

void TRSndInitValueConst_ubiVector3::LoadFromStream(Stream& stream) {
    FX = ReadF32(stream);
    FY = ReadF32(stream);
    FZ = ReadF32(stream);
}

void TRSndInitValueSequence_ubiF32::LoadFromStream(Stream& stream) {
    const NestingGuard guard(stream);
    const auto count = ReadU32(stream);
    // No reserve: every item takes bytes, so an absurd count ends at the stream's end.
    for (std::uint32_t i = 0; i < count; ++i) {
        Skip(stream, 4);
        FItems.push_back(ReadInitValue(stream));
    }
    // Four more bytes follow the list, even when it holds no items; leaving them would misalign
    // every later read.
    Skip(stream, 4);
}

void TRSndVirtualPanning::LoadFromStream(Stream& stream) {
    for (auto& value : FValues) {
        value = ReadF32(stream);
    }
}

std::unique_ptr<TRSndInitValue> ReadInitValue(Stream& stream) {
    auto value = CreateInitValue(ReadSizedString(stream));
    value->LoadFromStream(stream);
    return value;
}

std::unique_ptr<TRSndInitValue> ReadOptionalValue(Stream& stream) {
    if (ReadU8(stream) == 0) {
        return nullptr;
    }
    ReadSizedString(stream); // label, unused
    return ReadInitValue(stream);
}

// A null value needs no test of its own, since dynamic_cast turns null into null and the call
// falls through to 0. An integer constant also gives 0 here.
float SingleValue(const TRSndInitValue* value) {
    if (const auto* constant = dynamic_cast<const TRSndInitValueConst_ubiF32*>(value)) {
        return constant->FValue;
    }
    if (const auto* range = dynamic_cast<const TRSndInitValueRange_ubiF32*>(value)) {
        const auto r = static_cast<long double>(RandomFraction());
        const long double min = range->FMin;
        const long double max = range->FMax;
        // Interpolates from FMin: with -6, 0 and a fraction of 0.25 the result is -4.5.
        return static_cast<float>(r * (max - min) + min);
    }
    return 0.0F;
}

std::int32_t IntegerValue(const TRSndInitValue* value) {
    const auto* constant = dynamic_cast<const TRSndInitValueConst_ubiS32*>(value);
    return constant != nullptr ? constant->FValue : 0;
}

} // namespace vorlane
