/*
 * Holds the single definition of the flag that the header declares.
 */
#include "sound/AutoAdvance.h"

namespace vorlane {

std::atomic<bool> AutoAdvance{false};

} // namespace vorlane
