#pragma once

// A saved session's first read waits for the Secret Service: its library and
// GLib's load, then the session bus is connected. Started before anything
// else, on a thread of its own, that wait overlaps the toolkit's and the QML
// engine's start; the read then finds the library loaded and the bus connected.
// Nothing here reads or holds a secret. Elsewhere than the Linux desktop it
// does nothing.
namespace SecretStoreWarmUp {
void start();
}
