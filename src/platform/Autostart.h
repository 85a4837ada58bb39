#pragma once

#include <QString>
#include <QStringList>

// XDG autostart entries ($XDG_CONFIG_HOME/autostart/NAME.desktop, by default
// ~/.config/autostart): programs the desktop starts when the user logs in.
namespace Autostart {
// Where the entry of that name lives.
QString entryPath(const QString &name);
// The entry's text: `program` with `arguments`, and the environment
// variables given (NAME=value) set for it. Every part quoted by the rules of
// desktop entry files, so that no value can add an argument; none when
// a part cannot be written in an entry (a line break).
QString entryText(const QString &title, const QString &comment, const QString &program, const QStringList &arguments,
                  const QStringList &environment);
// Writes the entry whole; false when it could not.
bool install(const QString &name, const QString &text);
void remove(const QString &name);
bool isInstalled(const QString &name);
} // namespace Autostart
