#include "SecretStoreWarmUp.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
#include <dlfcn.h>

#include <thread>

namespace {
// QtKeychain loads libsecret itself when it first needs it; the same handle
// comes back to it. The few calls are looked up, so nothing links GLib.
using ServiceGetSync = void *(*)(int flags, void *cancellable, void **error);
using Unref = void (*)(void *);
constexpr int kOpenSession = 1 << 1; // SECRET_SERVICE_OPEN_SESSION

void warmUp()
{
    void *library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    const auto getSync = reinterpret_cast<ServiceGetSync>(dlsym(library, "secret_service_get_sync"));
    const auto unref = reinterpret_cast<Unref>(dlsym(library, "g_object_unref"));
    const auto freeError = reinterpret_cast<Unref>(dlsym(library, "g_error_free"));
    if (!getSync || !unref || !freeError)
        return;
    // The library and GIO are loaded and the session bus connected (GDBus
    // keeps one connection per process, which the main thread's lookup
    // reuses); libsecret still opens its own session for that lookup.
    void *error = nullptr;
    if (void *service = getSync(kOpenSession, nullptr, &error))
        unref(service);
    if (error)
        freeError(error);
}
} // namespace

void SecretStoreWarmUp::start()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // Detached: a bus that never answers must not hold the app's exit.
    std::thread(warmUp).detach();
}
#else
void SecretStoreWarmUp::start() {}
#endif
