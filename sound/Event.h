#pragma once

#include <functional>

namespace vorlane {

// A method together with the object it is called on. Rebinding replaces the
// previous target; raising an unbound event does nothing.
template <typename... Args> class Event {
public:
    template <typename T> void Bind(T& object, void (T::*method)(Args...)) {
        target_ = &object;
        handler_ = [&object, method](Args... args) { (object.*method)(args...); };
    }
    // The object the event is bound to, or nullptr.
    const void* Target() const { return target_; }

    void operator()(Args... args) const {
        if (handler_) {
            handler_(args...);
        }
    }

private:
    const void* target_ = nullptr;
    std::function<void(Args...)> handler_;
};

} // namespace vorlane
