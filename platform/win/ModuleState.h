// Process-wide state of a module, and the one place tests reset it. A module keeps its tables in
// one object, Module<T>(), made on first use and never destroyed: threads of the process (timer
// and reaper threads, window threads, the VM) may use it until the very end, after static
// destructors have begun. State that belongs to one device root keeps a DeviceBound beside it.
// A module with state that outlives a test registers its reset with MIVREL_TEST_RESET; the test
// device root runs them all (see platform/win/DeviceRoot.h for the three lifetimes).
#pragma once

#include <cstdint>

namespace platform::win {

// The module's one object; T is the module's own type, usually in its file's anonymous namespace.
template <class T> T& Module()
{
    static T* const module = new T; // never destroyed, see above
    return *module;
}

// The device root a module's state was made under. Guarded by the module's own lock.
class DeviceBound {
public:
    // True once after the device root changed: the caller drops what it holds of the old root.
    bool Renew();
    // Whether the state still belongs to the current device root.
    bool Current() const;
    // The state now belongs to the current device root.
    void Claim();

private:
    std::uint32_t m_generation = 0;
};

// Layers from the bottom up; resets run top layer first, so a layer's reset may still call the
// layers below it (closing a window still reaches the window layer).
enum class ResetLayer {
    Kernel,
    User,
    Device,
    Display,
    Gdi,
    Ui,
    Shell,
    Vm,
    Utils,
    Graphics,
    Services,
    Host,
};

using ResetFunction = void (*)();
bool RegisterTestReset(ResetLayer layer, const char* name, ResetFunction reset);
// Runs every registered reset, top layer first (by name within a layer). A reset that throws
// stops the rest, and the exception leaves here.
void RunTestResets();

} // namespace platform::win

#define MIVREL_TEST_RESET_CAT2(a, b) a##b
#define MIVREL_TEST_RESET_CAT(a, b) MIVREL_TEST_RESET_CAT2(a, b)
// At namespace scope, in the file that keeps the module's state: the registration is linked
// exactly when the state is.
#define MIVREL_TEST_RESET(layer, function)                                                         \
    [[maybe_unused]] static const bool MIVREL_TEST_RESET_CAT(mivrelTestReset_, __LINE__)           \
        = ::platform::win::RegisterTestReset(                                                      \
            ::platform::win::ResetLayer::layer, #function, function)
