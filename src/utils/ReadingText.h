#pragma once

#include <QStringList>

// What a screen reader says for a composite item (a card, a record row): the
// texts it shows, the empty ones left out, in the order they are drawn.
inline QString readingText(QStringList parts)
{
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
    return parts.join(QStringLiteral("，"));
}
