#pragma once

#include <QStringList>

// What a screen reader says for a composite item (a card, a record row): the
// texts it shows in the order they are drawn, without their surrounding
// blanks, the empty ones left out.
inline QString readingText(const QStringList &parts)
{
    QStringList said;
    for (const QString &part : parts) {
        if (const QString text = part.trimmed(); !text.isEmpty())
            said << text;
    }
    return said.join(QStringLiteral("，"));
}
