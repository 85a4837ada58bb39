#include "Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace Autostart {
namespace {
QString configHome()
{
    // As the XDG base directories define it: an unset, empty or relative value means ~/.config.
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::home().filePath(QStringLiteral(".config"));
}

// One argument of an Exec key: quoted when it holds a reserved character,
// with ", `, $ and \ escaped inside the quotes; then % doubled (field codes)
// and every \ doubled again, as the key is a string value. None for a line break.
std::optional<QString> execArgument(const QString &arg)
{
    if (arg.contains(QLatin1Char('\n')) || arg.contains(QLatin1Char('\r')))
        return std::nullopt;
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    QString out;
    if (quote) {
        out = QStringLiteral("\"");
        for (const QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    } else {
        out = arg;
    }
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return out;
}

std::optional<QString> plainValue(const QString &text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return std::nullopt;
    return QString(text).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}
} // namespace

QString entryPath(const QString &name)
{
    return QDir(configHome()).filePath(QStringLiteral("autostart/") + name + QStringLiteral(".desktop"));
}

QString entryText(const QString &title, const QString &comment, const QString &program, const QStringList &arguments,
                  const QStringList &environment)
{
    QStringList exec;
    // Variables through env(1): the Exec key has no syntax of its own for them.
    if (!environment.isEmpty())
        exec << QStringLiteral("env");
    for (const QString &part : environment + QStringList{program} + arguments) {
        const auto quoted = execArgument(part);
        if (!quoted)
            return {};
        exec << *quoted;
    }
    const auto name = plainValue(title);
    const auto note = plainValue(comment);
    if (!name || !note)
        return {};
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Exec=%3\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*name, *note, exec.join(QLatin1Char(' ')));
}

bool install(const QString &name, const QString &text)
{
    if (text.isEmpty())
        return false;
    const QString path = entryPath(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

void remove(const QString &name) { QFile::remove(entryPath(name)); }

bool isInstalled(const QString &name) { return QFile::exists(entryPath(name)); }
} // namespace Autostart
