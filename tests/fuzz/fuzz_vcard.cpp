// A contacts file: the reader and what it promises the import about every
// card it keeps and every problem it reports.
#include "FuzzSupport.h"
#include "VCard.h"

#include <QDate>

// Passes the raw bytes to VCard::read and, when no Error is thrown, checks the guarantees the
// import relies on. The card count runs from 1 to kMaxCards, no more cards are kept than that
// count, and names are never empty. Dates have a month from 1 to 12, a day up to 30 when lunar and
// 31 otherwise, and leap months only when lunar. Labels appear only on anniversaries, and each
// problem points at a real card with a reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    VCard::Contents contents;
    try {
        contents = VCard::read(bytes);
    } catch (const Error &) {
        return 0;
    }
    FUZZ_CHECK(contents.cardCount >= 1 && contents.cardCount <= VCard::kMaxCards);
    FUZZ_CHECK(int(contents.cards.size()) <= contents.cardCount);
    int previous = 0;
    for (const VCard::Card &card : contents.cards) {
        // previous starts at 0, so positions must rise strictly from 1 and a repeated position
        // fails.
        FUZZ_CHECK(card.position > previous && card.position <= contents.cardCount);
        previous = card.position;
        FUZZ_CHECK(!card.name.isEmpty());
        for (const VCard::ContactDate &d : card.dates) {
            FUZZ_CHECK(d.month >= 1 && d.month <= 12);
            FUZZ_CHECK(d.day >= 1 && d.day <= (d.lunar ? 30 : 31));
            FUZZ_CHECK(!d.leapMonth || d.lunar);
            FUZZ_CHECK(d.kind == VCard::DateKind::Anniversary || d.label.isEmpty());
            if (d.lunar)
                FUZZ_CHECK(!d.year || (*d.year >= 1900 && *d.year <= 2100));
            else
                FUZZ_CHECK(QDate(d.year.value_or(2000), d.month, d.day).isValid());
        }
    }
    for (const VCard::Problem &p : contents.problems) {
        FUZZ_CHECK(p.position >= 1 && p.position <= contents.cardCount);
        FUZZ_CHECK(!p.reason.isEmpty());
    }
    return 0;
}
