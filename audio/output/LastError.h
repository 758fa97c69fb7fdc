#pragma once

namespace vorlane::audio {

// The error code of the calling thread's last call into the layer.
void SetLastError(int code);
int LastError();

} // namespace vorlane::audio
