#include "sound/SoundLock.h"

namespace vorlane {

std::recursive_mutex& SoundLock::Mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace vorlane
