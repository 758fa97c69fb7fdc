#pragma once

#include "sound/Sequence.h"

#include <cstddef>
#include <memory>
#include <span>

namespace vorlane {

// The program carries one sequence of its own, loaded after the archive's.
inline constexpr std::size_t BuiltInSequenceSize = 809;

std::span<const std::byte> BuiltInSequenceBytes();
std::unique_ptr<TRSndSequence> ReadBuiltInSequence();

} // namespace vorlane
