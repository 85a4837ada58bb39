#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// A strict reader of contact files (vCard 4.0, 3.0 and the 2.1 forms phones
// still write) that keeps only what the import needs: each card's name and
// its birthdays and anniversaries, solar or lunar. Everything else on a card
// is passed over unread.
//
// A card that cannot be read is reported by its position and name and never
// fails the file; only a file over the limits, or one that holds no card at
// all, is refused as a whole (an app error with a message for the user).
namespace VCard {

inline constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
inline constexpr int kMaxCards = 50'000;
// Per unfolded line of a property the reader uses. Lines of the properties it
// passes over are not gathered at all, so a contact's photo (tens of
// kilobytes on one unfolded line) costs nothing and meets no limit.
inline constexpr int kMaxLineBytes = 10'000;

enum class DateKind { Birthday, Anniversary };

struct ContactDate
{
    DateKind kind = DateKind::Birthday;
    // The writer's own label of an anniversary ("结婚纪念日"); empty for the
    // built-in labels, a missing label and every birthday.
    QString label;
    bool lunar = false;
    std::optional<int> year;
    int month = 0; // 1–12
    int day = 0;   // 1–31 solar, 1–30 lunar
    // A lunar month that is the leap twin of `month`.
    bool leapMonth = false;

    friend bool operator==(const ContactDate &, const ContactDate &) = default;
};

struct Card
{
    int position = 0; // 1-based, in the file's order
    QString name;
    std::vector<ContactDate> dates;
};

// A card that could not be read (cardSkipped), or one value of a readable
// card that was left out, with the reason in words for the user.
struct Problem
{
    int position = 0;
    QString name; // may be empty: the card broke before its name was read
    QString reason;
    bool cardSkipped = true;

    friend bool operator==(const Problem &, const Problem &) = default;
};

struct Contents
{
    std::vector<Card> cards; // every readable card with a name, in file order
    std::vector<Problem> problems;
    int cardCount = 0; // cards met in the file, readable or not
};

// Reads a whole file's bytes (UTF-8 with or without BOM, or UTF-16 with BOM).
Contents read(const QByteArray &bytes);
// Checks the size before reading the file; raises for an unreadable file too.
Contents readFile(const QString &path);

// "第 3 张名片（张伟）"
QString describe(int position, const QString &name);

} // namespace VCard
