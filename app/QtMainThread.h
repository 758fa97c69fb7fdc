#pragma once

#include "sound/MainThread.h"

namespace vorlane {

// Runs posted work in the Qt event loop of the application, without waiting.
class QtMainThreadDispatcher final : public MainThreadDispatcher {
public:
    void Post(std::function<void()> work) override;
};

} // namespace vorlane
