#pragma once

#include <utility>

namespace vorlane {

// A process-wide object that is never destroyed, for what sounds use in their
// destructors (the sound lock, the live registries): objects freed during static
// destruction, such as a player held by a global, may still need it.
template <typename T> class Immortal {
public:
    template <typename... Args>
    explicit Immortal(Args&&... args) : value_(std::forward<Args>(args)...) {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;
    ~Immortal() {} // leaves value_ alone on purpose

    T& Get() { return value_; }

private:
    union {
        T value_;
    };
};

} // namespace vorlane
