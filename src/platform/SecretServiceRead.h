#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <optional>

// The start's read of a text that QtKeychain keeps in the Secret Service,
// straight over Qt D-Bus. QtKeychain reaches the service through libsecret,
// which loads GLib, GIO, GObject and libgcrypt and opens a session with a key
// exchange: a fifth of the start and 4 MiB before the first frame, for one
// short text. Read-only; every write, removal and unlock stays QtKeychain's.
//
// The secret is asked with the service's "plain" algorithm: it crosses only
// the user's own session bus, whose every peer can ask the service for it
// anyway. A locked collection is never unlocked here (that would prompt):
// the answer is then "not found" and the caller asks QtKeychain.
namespace SecretServiceRead {
// Whether QtKeychain keeps its entries in the Secret Service on this
// desktop: in a KDE session it keeps them in KWallet instead.
bool usedByKeychain();
// The text QtKeychain keeps under `key` for `service` (its item attributes
// "user" and "server"), when an unlocked collection holds it. Nothing when
// there is none, when it is locked, or when the service does not answer
// within `timeoutMs`.
QCoro::Task<std::optional<QString>> readText(QString service, QString key,
                                             QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 5000);
} // namespace SecretServiceRead
