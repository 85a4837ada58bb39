#include "ImportBody.h"

#include "EventDraft.h"

namespace ImportBody {

Json build(const ContactsImport::Candidate &candidate, ContactsImport::ReminderChoice reminder, qint64 userId)
{
    // What the add form holds once a user has typed the same: the reader
    // gives only days the calendar has, so nothing rolls over here.
    EventDraft draft{.title = candidate.title,
                     .category = ContactsImport::kCategory,
                     .calendar = candidate.lunar ? EventDraft::Calendar::Lunar : EventDraft::Calendar::Solar,
                     .date = FormDate{candidate.year.value_or(2000), candidate.month, candidate.day},
                     .hasYear = candidate.year.has_value(),
                     .repeatType = ContactsImport::kRepeatType,
                     .repeatInterval = 0,
                     .repeatUnit = EventDraft::unitOf(ContactsImport::kRepeatType)};
    if (const std::optional<int> days = ContactsImport::reminderDays(reminder)) {
        // A form's rule always names a channel; "app" is the one whose flag the
        // body never sets, so the rule goes out with every paid channel off.
        draft.reminderRules = {ReminderRule{.id = 1,
                                            .reminderDays = *days,
                                            .reminderTime = ContactsImport::kReminderTime,
                                            .reminderOrder = 1,
                                            .notificationTypes = QStringList{QStringLiteral("app")}}};
    }
    return draft.createBody(userId);
}

} // namespace ImportBody
