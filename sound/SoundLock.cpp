/*
 * Builds the one shared mutex on the first call, thread-safely.
 */
#include "sound/SoundLock.h"

#include "sound/Immortal.h"

namespace vorlane {

std::recursive_mutex& SoundLock::Mutex() {
    static Immortal<std::recursive_mutex> mutex;
    return mutex.Get();
}

} // namespace vorlane
