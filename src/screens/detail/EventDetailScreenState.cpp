/*
 * Shows one event's details: it starts from the event handed over when the screen opened, then
 * fetches a fresh copy of it and its reminder records in the background. From the event it builds
 * the line and labelled-value lists the view shows, each with copy text, an accessible name and a
 * copy hint. An offline tracker keeps, for the "event" and "records" parts, the time the shown
 * data was stored, and its retry reloads both. setEvent takes effect only once, and every later
 * fetch uses the id it recorded. Each change is reported through the single changed signal.
 */
#include "EventDetailScreenState.h"

#include "ApiService.h"
#include "Clipboard.h"
#include "Clock.h"
#include "Error.h"
#include "EventDetailTexts.h"
#include "EventPresentation.h"
#include "JsonRead.h"
#include "Logging.h"
#include "LunarCalendar.h"
#include "Navigator.h"
#include "SnackBarCenter.h"

#include <QColor>
#include <QPointer>

using namespace EventDetailTexts;

namespace {
// The navigation route that open() pushes with the event and its stored time.
const QString kRoute = QStringLiteral("EventDetail");
// The parts of the screen the offline banner follows.
const QString kEventPart = QStringLiteral("event");
// These keys name the parts passed to m_offline.note and storedAt.
const QString kRecordsPart = QStringLiteral("records");

// A screen reader reads a line or a labelled value as it is shown and hears
// what a press does in the description.
const QString kCopyHint = QStringLiteral("点按复制");

// Defaults for a line: grey icon, not emphasized, maxLines 0; callers override single fields
// afterwards, as the title and next-reminder lines do.
QVariantMap line(const QString &icon, const QString &text, const QString &copyText)
{
    return {{QStringLiteral("icon"), icon},
            {QStringLiteral("iconColor"), QColor(0xFF666666)},
            {QStringLiteral("text"), text},
            {QStringLiteral("copyText"), copyText},
            {QStringLiteral("emphasized"), false},
            {QStringLiteral("maxLines"), 0},
            // A blank description still needs a name to be reached by.
            {QStringLiteral("accessibleName"), text.trimmed().isEmpty() ? QStringLiteral("空白") : text},
            {QStringLiteral("accessibleDescription"), kCopyHint}};
}

// One labelled value ("按年计时：" and its value); a tap copies copyText.
QVariantMap item(const QString &label, const QString &value, const QString &copyText)
{
    // The accessible name joins label and value, e.g. "按年计时：" followed by the count.
    return {{QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("copyText"), copyText},
            {QStringLiteral("accessibleName"), label + value},
            {QStringLiteral("accessibleDescription"), kCopyHint}};
}
} // namespace

EventDetailScreenState::EventDetailScreenState(QObject *parent)
    : QObject(parent)
{
    // The retry reloads the records first, then the event, as setEvent does.
    m_offline.setRetry([this] {
        loadRecords();
        refreshEvent();
    });
}

void EventDetailScreenState::open(const Event &event, const std::optional<DateTime> &storedAt)
{
    // With no stored time, the argument is an empty QVariant.
    Navigator::instance().open(kRoute, {{QStringLiteral("event"), QVariant::fromValue(event)},
                                        {QStringLiteral("eventStoredAt"), storedAt ? QVariant::fromValue(*storedAt) : QVariant()}});
}

QVariant EventDetailScreenState::eventStoredAt() const
{
    // An empty QVariant means the event part has no stored time.
    const auto at = m_offline.storedAt(kEventPart);
    return at ? QVariant::fromValue(*at) : QVariant();
}

void EventDetailScreenState::setEventStoredAt(const QVariant &storedAt)
{
    // A value that is not a DateTime clears the stored time.
    m_offline.note(kEventPart, storedAt.canConvert<DateTime>() ? std::optional(storedAt.value<DateTime>()) : std::nullopt);
    emit changed();
}

void EventDetailScreenState::setEvent(const QVariant &event)
{
    // A value of another type is logged and ignored.
    if (!event.canConvert<Event>()) {
        qCWarning(lcScreen) << "EventDetailScreen needs an Event, got" << event.typeName();
        return;
    }
    setEvent(event.value<Event>());
}

void EventDetailScreenState::setEvent(const Event &event)
{
    // Only the first event is taken, so m_givenId never changes after it and later calls are
    // ignored.
    if (m_started)
        return;
    m_started = true;
    m_event = event;
    m_givenId = event.id;
    emit changed();
    // The history first, then the fresh copy of the event; neither is waited for.
    loadRecords();
    refreshEvent();
}

void EventDetailScreenState::refreshEvent()
{
    // On success the fetched event and its stored time replace what is shown; a screen closed
    // meanwhile is left untouched.
    [](QPointer<EventDetailScreenState> self, qint64 id) -> QCoro::Task<> {
        try {
            Fetched<Event> fresh = co_await ApiService::getEventById(id);
            if (!self)
                co_return;
            self->m_event = std::move(fresh.value);
            self->m_offline.note(kEventPart, fresh.storedAt);
            emit self->changed();
        } catch (...) {
            // The event as given stays on screen; nothing is shown or logged.
        }
    }(this, m_givenId);
}

void EventDetailScreenState::loadRecords()
{
    // A newer load makes the results of older ones be dropped; the list is cleared and shown as
    // loading at once.
    const quint64 generation = ++m_recordsGeneration;
    m_recordsStatus = RecordsLoading;
    m_records.clear();
    emit changed();
    [](QPointer<EventDetailScreenState> self, qint64 id, quint64 generation) -> QCoro::Task<> {
        std::optional<std::vector<ReminderRecord>> records;
        std::optional<DateTime> storedAt;
        try {
            Fetched<std::vector<ReminderRecord>> fetched = co_await ApiService::getEventReminderRecords(id);
            records = std::move(fetched.value);
            storedAt = fetched.storedAt;
        } catch (...) {
            // The operation has logged the reason; the section shows its failure box.
        }
        // Results for a destroyed screen or for a replaced load are discarded.
        if (!self || generation != self->m_recordsGeneration)
            co_return;
        // After a failure storedAt is empty, so the part's stored time is cleared.
        self->m_offline.note(kRecordsPart, storedAt);
        // No records means the fetch failed; an empty list and a filled one give different states.
        self->m_recordsStatus = !records ? RecordsFailed : records->empty() ? RecordsEmpty : RecordsLoaded;
        if (records)
            self->m_records.setRecords(std::move(*records));
        emit self->changed();
    }(this, m_givenId, generation);
}

void EventDetailScreenState::copyToClipboard(const QString &text)
{
    [](QPointer<EventDetailScreenState> self, QString text) -> QCoro::Task<> {
        co_await Clipboard::setText(text);
        if (!self)
            co_return;
        // The confirmation appears only if the screen still exists once the text is set.
        SnackBarCenter::instance().show(QStringLiteral("复制成功"), SnackBarCenter::kGreen, 2000, true);
    }(this, text);
}

QVariantList EventDetailScreenState::infoLines() const
{
    // Empty until an event has been set.
    if (!m_started)
        return {};
    const Event &e = m_event;
    const DateTime now = Clock::instance().now();
    QVariantList lines;
    // The title line has no icon and is the only emphasized one.
    QVariantMap title = line(QString(), e.title, e.title);
    title[QStringLiteral("emphasized")] = true;
    lines << title;
    const QString date = dateLine(e);
    lines << line(QStringLiteral("calendar_today"), date, date);
    const QString repeat = EventPresentation::repeatTypeText(e);
    lines << line(QStringLiteral("repeat"), repeat, repeat);
    if (!e.description.isEmpty())
        lines << line(QStringLiteral("description"), e.description, e.description);
    if (e.nextReminderDate) {
        const QString text = QStringLiteral("下次: ") + formatNextReminder(*e.nextReminderDate, now);
        // The next-reminder line is coloured and allows two lines.
        QVariantMap next = line(QStringLiteral("event_available"), text, text);
        next[QStringLiteral("iconColor")] = QColor(0xFF7C4DFF);
        next[QStringLiteral("maxLines")] = 2;
        lines << next;
    }
    if (e.createdAt) {
        const QString text = QStringLiteral("创建时间: ") + formatDateTime(*e.createdAt);
        lines << line(QStringLiteral("add"), text, text);
    }
    if (e.updatedAt) {
        const QString text = QStringLiteral("更新时间: ") + formatDateTime(*e.updatedAt);
        lines << line(QStringLiteral("edit"), text, text);
    }
    return lines;
}

QVariantList EventDetailScreenState::timingItems() const
{
    if (!m_started)
        return {};
    const DateTime now = Clock::instance().now();
    // All four counts measure from this reference date to now.
    const QDate reference = LunarCalendar::getCorrectDateForWeekday(m_event);
    QVariantList items;
    auto add = [&](const QString &name, const QString &value) {
        items << item(name + QStringLiteral("："), value, value);
    };
    // The regular count appears only when the event supplies its text.
    if (m_event.daysDisplayText)
        add(QStringLiteral("常规计时"), *m_event.daysDisplayText);
    add(QStringLiteral("按年计时"), yearCount(reference, now));
    add(QStringLiteral("按月计时"), monthCount(reference, now));
    add(QStringLiteral("按周计时"), weekCount(reference, now));
    add(QStringLiteral("按天计时"), dayCount(reference, now));
    return items;
}

QVariantList EventDetailScreenState::reminderItems() const
{
    QVariantList items;
    if (!m_event.reminderConfigs)
        return items;
    for (const ReminderConfig &config : *m_event.reminderConfigs) {
        const QString label = reminderConfigLabel(config);
        const QString value = reminderConfigValue(config);
        // The value is shown as it is but copied trimmed.
        items << item(label, value, value.trimmed());
    }
    return items;
}

QVariantList EventDetailScreenState::customItems() const
{
    QVariantList items;
    if (!m_event.customDataList)
        return items;
    for (const Json &entry : *m_event.customDataList) {
        // Each custom entry gives its key as the label and its value as both shown and copied
        // text.
        const QString key = jsonread::entryText(entry, "dataKey");
        const QString value = jsonread::entryText(entry, "dataValue");
        items << item(key + QStringLiteral("："), value, value);
    }
    return items;
}

QString EventDetailScreenState::recordCountText() const
{
    // The count appears only once the records are loaded or found empty; while loading or after a
    // failure it is empty.
    if (m_recordsStatus != RecordsLoaded && m_recordsStatus != RecordsEmpty)
        return {};
    return QStringLiteral("%1 条").arg(m_records.rowCount());
}
