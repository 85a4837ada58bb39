#pragma once

#include "ContactsImport.h"

// The create request's body of an imported date, built by the event forms'
// own draft, so the import sends exactly what the add form would for the same
// title, date, repeat and reminder rule.
namespace ImportBody {
Json build(const ContactsImport::Candidate &candidate, ContactsImport::ReminderChoice reminder, qint64 userId);
} // namespace ImportBody
