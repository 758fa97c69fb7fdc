/*
 * Keeps one code per thread, so threads never overwrite each other's.
 */
#include "audio/output/LastError.h"

namespace vorlane::audio {
namespace {

thread_local int lastError = 0;

} // namespace

void SetLastError(int code) {
    lastError = code;
}

int LastError() {
    return lastError;
}

} // namespace vorlane::audio
