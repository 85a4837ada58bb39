#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

// What the app's command-line modes (export, import, reminder agent) share.
namespace CommandLine {
// Whether the raw arguments hold `option`: main asks before any application
// object parses them.
inline bool has(int argc, char *argv[], const char *option)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

// One line, written out at once: scripts read the output as it comes.
inline void print(std::FILE *stream, const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}
} // namespace CommandLine
