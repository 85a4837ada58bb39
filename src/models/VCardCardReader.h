#pragma once

#include "VCard.h"
#include "VCardLines.h"

#include <utility>

namespace VCard::detail {

// Turns one card's properties into its name and dates.
class CardReader
{
public:
    CardReader(int position, std::vector<Property> props, std::vector<Problem> &problems);

    // The card's name, as far as it can be read (for a report of a broken card).
    QString nameSoFar();
    std::optional<Card> read();

private:
    QString name();
    void note(const QString &reason);
    std::optional<ContactDate> dateOf(const Property &p, const QString &text, DateKind kind, bool lunar, const QString &what);
    QString labelOf(const QByteArray &group);
    std::vector<ContactDate> readDates();

    int m_position;
    std::vector<Property> m_props;
    std::vector<Problem> &m_problems;
    std::vector<std::pair<const Property *, QString>> m_texts;
    QString m_name;
};

} // namespace VCard::detail
