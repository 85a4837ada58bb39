#include "ImportBody.h"

#include "EventFormState.h"

namespace ImportBody {

Json build(const ContactsImport::Candidate &candidate, ContactsImport::ReminderChoice reminder, qint64 userId)
{
    // The add form, filled as a user would fill it.
    AddEventScreenState form;
    form.setTitle(candidate.title);
    form.chooseCategory(ContactsImport::kCategory);
    form.setDateType(candidate.lunar ? QStringLiteral("lunar") : QStringLiteral("solar"));
    DatePickerResult date;
    date.date = FormDate{candidate.year.value_or(form.selectedDate().year), candidate.month, candidate.day};
    date.hasYear = candidate.year.has_value();
    date.selectedYear = candidate.year;
    form.applyDateResult(date);
    form.chooseRepeat(ContactsImport::kRepeatType);
    if (const std::optional<int> days = ContactsImport::reminderDays(reminder)) {
        // A form's rule always names a channel; "app" is the one whose flag the
        // body never sets, so the rule goes out with every paid channel off.
        ReminderRule rule;
        rule.id = 1;
        rule.reminderDays = *days;
        rule.reminderTime = ContactsImport::kReminderTime;
        rule.reminderOrder = 1;
        rule.notificationTypes = QStringList{QStringLiteral("app")};
        form.reminderRules()->reset({rule});
    }
    return form.requestBody(userId);
}

} // namespace ImportBody
