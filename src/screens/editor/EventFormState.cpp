/*
 * Keeps the state of the add and edit event forms that the QML view binds to, and emits changed
 * after each edit so every NOTIFY-changed property is read again. The date goes through a
 * DatePickerState: selectDate asks the view for the dialog, the view calls preparePicker to seed
 * it and applyPicker to take its result back. Reminder rules and custom fields live in their own
 * models, whose row insertions, removals and resets are forwarded as changed. submitForm
 * validates, makes sure there is a signed-in user, and sends the body built from draft() as a
 * create or an update request. It then reports through SnackBarCenter and leaves through Navigator
 * on success.
 */
#include "EventFormState.h"

#include "ApiService.h"
#include "AuthService.h"
#include "Await.h"
#include "Clock.h"
#include "Error.h"
#include "Event.h"
#include "EventPresentation.h"
#include "Logging.h"
#include "Navigator.h"
#include "SnackBarCenter.h"

#include <QColor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>

#include <algorithm>

namespace {
// One drop-down entry: code is what the form stores and compares, label is what the list shows.
struct Option
{
    const char *code;
    const char *label;
};

// The repeat drop-down, in order.
const Option kRepeatOptions[] = {{"NONE", "不重复"},  {"DAILY", "每天"},  {"WEEKLY", "每周"},
                                 {"MONTHLY", "每月"}, {"YEARLY", "每年"}, {"CUSTOM", "自定义间隔"}};
// Custom interval units, in order (what each is sent as: EventDraft).
const Option kUnits[] = {{"DAYS", "天"}, {"WEEKS", "周"}, {"MONTHS", "月"}, {"YEARS", "年"}};
// Notification channels, in chip order.
struct Channel
{
    const char *code;
    const char *label;
    const char *icon;
};
// Each entry is the stored channel code, the chip's label and its icon name; channelOptions keeps
// this order.
const Channel kChannels[] = {{"sms", "短信", "sms"}, {"voice", "电话", "phone"}, {"wechat", "公众号", "chat_bubble"}, {"email", "邮箱", "email"}};

// Local calendar date taken from Clock; it seeds a new form's date and is handed to
// EventDraft::fromEvent.
QDate today() { return Clock::instance().now().toLocal().date(); }

// With hasYear false the check uses the leap year 2000, so {2023, 2, 29} is refused with a year
// but accepted without one.
bool isGregorian(const FormDate &d, bool hasYear)
{
    // Without a year, 29 February is a real day (it comes back in leap years).
    return QDate(hasYear ? d.year : 2000, d.month, d.day).isValid();
}

// Log text only, e.g. {"sms", "email"} gives "[sms, email]".
QString channelsText(const QStringList &types) { return QLatin1Char('[') + types.join(QStringLiteral(", ")) + QLatin1Char(']'); }
} // namespace

EventFormState::EventFormState(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    // Both modes start on today; the edit form's date is replaced later by initializeFormData.
    const QDate now = today();
    m_date = FormDate{now.year(), now.month(), now.day()};
    // The add form keeps the header's interval of 1 with "NONE", while the edit form starts at 0
    // as chooseRepeat leaves it for non-custom rules.
    if (mode == Mode::Edit)
        m_repeatInterval = 0;
    // The section buttons follow the number of entries.
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(&m_rules), static_cast<QAbstractItemModel *>(&m_fields)}) {
        // Only row counts are forwarded: a dataChanged inside a row does not emit changed, so
        // edits to one card do not refresh the whole form.
        connect(model, &QAbstractItemModel::rowsInserted, this, &EventFormState::changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &EventFormState::changed);
        connect(model, &QAbstractItemModel::modelReset, this, &EventFormState::changed);
    }
}

EventFormState::~EventFormState() = default;

QString EventFormState::screenTitle() const { return editing() ? QStringLiteral("编辑事件") : QStringLiteral("添加事件"); }
QString EventFormState::submitLabel() const { return editing() ? QStringLiteral("保存修改") : QStringLiteral("添加事件"); }

// One map per categoryMap entry, in that map's order, which categoryIndex relies on; the colour is
// built from the value categoryColor returns.
QVariantList EventFormState::categoryOptions() const
{
    QVariantList out;
    for (const auto &[id, name] : categoryMap()) {
        out << QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("label"), name},
                           {QStringLiteral("color"), QColor::fromRgba(EventPresentation::categoryColor(id))}};
    }
    return out;
}

// Built from kRepeatOptions in table order, so a position here is the one repeatIndex returns.
QVariantList EventFormState::repeatOptions() const
{
    QVariantList out;
    for (const Option &o : kRepeatOptions)
        out << QVariantMap{{QStringLiteral("code"), QLatin1String(o.code)}, {QStringLiteral("label"), QString::fromUtf8(o.label)}};
    return out;
}

QVariantList EventFormState::unitOptions() const
{
    QVariantList out;
    for (const Option &u : kUnits)
        out << QVariantMap{{QStringLiteral("code"), QLatin1String(u.code)}, {QStringLiteral("label"), QString::fromUtf8(u.label)}};
    return out;
}

QVariantList EventFormState::channelOptions() const
{
    QVariantList out;
    for (const Channel &c : kChannels) {
        out << QVariantMap{{QStringLiteral("code"), QLatin1String(c.code)},
                           {QStringLiteral("label"), QString::fromUtf8(c.label)},
                           {QStringLiteral("icon"), QLatin1String(c.icon)}};
    }
    return out;
}

// Position of m_category in categoryMap, or -1 when the stored id is not in it, e.g. a category
// the map does not list.
int EventFormState::categoryIndex() const
{
    const auto &map = categoryMap();
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i].first == m_category)
            return int(i);
    }
    return -1;
}

// -1 when m_repeatType matches no code in the table.
int EventFormState::repeatIndex() const
{
    for (int i = 0; i < int(std::size(kRepeatOptions)); ++i) {
        if (m_repeatType == QLatin1String(kRepeatOptions[i].code))
            return i;
    }
    return -1;
}

// -1 when m_repeatUnit matches no code in kUnits, since chooseUnit stores any code it is given.
int EventFormState::unitIndex() const
{
    for (int i = 0; i < int(std::size(kUnits)); ++i) {
        if (m_repeatUnit == QLatin1String(kUnits[i].code))
            return i;
    }
    return -1;
}

void EventFormState::setTitle(const QString &title)
{
    // An unchanged value returns early, so QML bindings writing back the same text emit nothing.
    if (m_title == title)
        return;
    m_title = title;
    // Once the error shows, it follows the text.
    if (!m_titleError.isEmpty())
        validate();
    emit changed();
}

void EventFormState::setDescription(const QString &description)
{
    if (m_description == description)
        return;
    m_description = description;
    emit changed();
}

void EventFormState::setDateType(const QString &type)
{
    // Anything other than "solar" or "lunar" is ignored, as is choosing the current type.
    if ((type != QLatin1String("solar") && type != QLatin1String("lunar")) || type == m_dateType)
        return;
    m_dateType = type;
    // The month and day are read in the other calendar. A day that calendar
    // does not have would be refused or stored as nonsense: no lunar month
    // has a 31st, and a lunar 30 February becomes the next solar day after
    // the month's end, as the date dialog rolls a missing 29 February over.
    if (type == QLatin1String("lunar")) {
        // Only the day is clamped, e.g. day 31 becomes 30; the month is kept as it is.
        m_date.day = std::min(m_date.day, 30);
    } else if (!isGregorian(m_date, m_hasSelectedYear)) {
        // The rolled-over date may land in the next month, so month and day are both taken from
        // it.
        const QDate carried = carriedDate(m_date.year, m_date.month, m_date.day);
        m_date = FormDate{m_date.year, carried.month(), carried.day()};
        // Without a selected year the roll-over's year is dropped and the stored year stays.
        if (m_hasSelectedYear)
            m_date.year = carried.year();
    }
    emit changed();
}

// E.g. {2024, 3, 5} reads "2024年3月5日" with a year and "3月5日" without.
QString EventFormState::dateText() const
{
    const QString monthDay = QStringLiteral("%1月%2日").arg(m_date.month).arg(m_date.day);
    return m_hasSelectedYear ? QStringLiteral("%1年").arg(m_date.year) + monthDay : monthDay;
}

void EventFormState::chooseCategory(int id)
{
    if (m_category == id)
        return;
    m_category = id;
    emit changed();
}

void EventFormState::chooseRepeat(const QString &code)
{
    // Switching to custom keeps the current interval and unit, lifting an interval of 0 to 1;
    // other codes reset the interval to 0 and take the unit EventDraft::unitOf gives for them.
    if (code == QLatin1String("CUSTOM")) {
        m_repeatInterval = std::max(m_repeatInterval, 1);
    } else {
        m_repeatInterval = 0;
        m_repeatUnit = EventDraft::unitOf(code);
    }
    m_repeatType = code;
    emit changed();
}

void EventFormState::decrementInterval()
{
    // The interval never goes below 1 from here; incrementInterval has no upper bound.
    if (m_repeatInterval > 1) {
        --m_repeatInterval;
        emit changed();
    }
}

void EventFormState::incrementInterval()
{
    ++m_repeatInterval;
    emit changed();
}

void EventFormState::chooseUnit(const QString &code)
{
    m_repeatUnit = code;
    emit changed();
}

// Builds a whole draft on each call to reuse EventDraft's mapping.
QString EventFormState::repeatTypeToSend() const { return draft().repeatTypeToSend(); }

// ---------------------------------------------------------------- date

void EventFormState::hideKeyboard() const { QGuiApplication::inputMethod()->hide(); }

void EventFormState::selectDate()
{
    // Focus is taken first so the field gives up the keyboard before it is hidden.
    emit focusClearRequested();
    // The lambda captures nothing and gets the form as a parameter, because a coroutine lambda's
    // captures die with the temporary lambda while its parameters live in the coroutine frame.
    [](QPointer<EventFormState> self) -> QCoro::Task<> {
        QGuiApplication::inputMethod()->hide();
        // Waits 100 ms on Clock before the dialog is requested; the QPointer turns null if the
        // form is destroyed meanwhile, and then nothing is emitted.
        co_await Clock::instance().delay(std::chrono::milliseconds(100));
        if (self)
            emit self->datePickerRequested();
    }(this);
}

void EventFormState::preparePicker(DatePickerState *picker) const
{
    // A null picker is ignored; the picker is told whether the date is lunar so it can lay out its
    // days.
    if (picker)
        picker->start(m_date, m_hasSelectedYear, m_dateType == QLatin1String("lunar"));
}

void EventFormState::applyPicker(DatePickerState *picker)
{
    if (picker)
        applyDateResult(picker->result());
}

void EventFormState::applyDateResult(const DatePickerResult &result)
{
    // The result's date and year flag replace the form's; its own year stays when no separate year
    // was chosen.
    m_date = result.date;
    m_hasSelectedYear = result.hasYear;
    // A year overrides the date's only when the dialog kept a year and one was picked.
    if (result.hasYear && result.selectedYear) {
        m_date.year = *result.selectedYear;
        // A solar day beyond the month's end rolls into the next month
        // (29 February of 2023 is 1 March). Lunar days stay: their months
        // are not Gregorian ones.
        if (m_dateType == QLatin1String("solar") && !isGregorian(m_date, true)) {
            const QDate carried = carriedDate(m_date.year, m_date.month, m_date.day);
            m_date = FormDate{carried.year(), carried.month(), carried.day()};
        }
    }
    emit changed();
}

// ---------------------------------------------------------------- reminder rules

void EventFormState::addReminderConfig() { m_rules.add(); }
// Rows are addressed by their stable key, not their current position; an unknown key does nothing.
void EventFormState::removeReminderConfig(qint64 rowKey) { m_rules.remove(rowKey); }

void EventFormState::updateReminderConfig(qint64 rowKey, const QString &key, const QVariant &value)
{
    m_rules.update(rowKey, key, value);
}

void EventFormState::changeReminderDays(qint64 rowKey, int delta)
{
    const ReminderRule *rule = m_rules.rule(rowKey);
    // An unknown key or a step below zero is ignored, e.g. 0 days with delta -1 stays at 0.
    if (!rule || rule->reminderDays + delta < 0)
        return;
    updateReminderConfig(rowKey, QStringLiteral("reminderDays"), rule->reminderDays + delta);
}

void EventFormState::toggleChannel(qint64 rowKey, const QString &code)
{
    const ReminderRule *rule = m_rules.rule(rowKey);
    if (!rule)
        return;
    // A rule with no channels is treated as sms only, matching what the model stores for an empty
    // list.
    QStringList types = rule->notificationTypes.isEmpty() ? QStringList{QStringLiteral("sms")} : rule->notificationTypes;
    if (types.contains(code)) {
        types.removeAll(code);
        // The last channel cannot be switched off: removing sms from {"sms"} puts sms back, so
        // nothing changes.
        if (types.isEmpty())
            types = {QStringLiteral("sms")};
    } else {
        // A new channel goes at the end, so the list keeps the order of taps.
        types << code;
    }
    updateReminderConfig(rowKey, QStringLiteral("notificationTypes"), types);
}

QVariantList EventFormState::reminderTimeParts(qint64 rowKey) const
{
    const ReminderRule *rule = m_rules.rule(rowKey);
    if (!rule)
        return {};
    // E.g. "09:00" gives [9, 0] and "09:00:00" gives [9, 0] too; "9" or "ab:30" give an empty
    // list. No range check is done here.
    const QStringList parts = rule->reminderTime.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return {};
    bool hourOk = false, minuteOk = false;
    const int hour = parts[0].toInt(&hourOk, 10);
    const int minute = parts[1].toInt(&minuteOk, 10);
    if (!hourOk || !minuteOk)
        return {};
    return {hour, minute};
}

void EventFormState::setReminderTime(qint64 rowKey, int hour, int minute)
{
    // Out-of-range values are dropped without a signal.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return;
    // Zero-padded to two digits, e.g. hour 9 and minute 5 give "09:05".
    updateReminderConfig(rowKey, QStringLiteral("reminderTime"),
                         QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0')));
}

// ---------------------------------------------------------------- custom information

void EventFormState::addCustomField() { m_fields.add(); }
// Custom fields are addressed by their model id; an unknown id is left to the model.
void EventFormState::removeCustomField(qint64 id) { m_fields.remove(id); }

void EventFormState::updateCustomField(qint64 id, const QString &key, const QString &text)
{
    m_fields.update(id, key, text);
}

// ---------------------------------------------------------------- filling and sending

void EventFormState::initializeFormData(const Event &event)
{
    // Kept for the update request; submitForm passes it into the coroutine.
    m_eventId = event.id;
    // EventDraft decides how the stored event maps to form values; today's date is passed along
    // for it.
    EventDraft d = EventDraft::fromEvent(event, today());
    m_title = d.title;
    m_description = d.description;
    m_category = d.category;
    m_dateType = d.calendar == EventDraft::Calendar::Lunar ? QStringLiteral("lunar") : QStringLiteral("solar");
    m_date = d.date;
    m_hasSelectedYear = d.hasYear;
    m_repeatType = d.repeatType;
    m_repeatInterval = d.repeatInterval;
    m_repeatUnit = d.repeatUnit;
    // The models are reset rather than edited row by row, so each emits one modelReset, forwarded
    // as changed.
    m_rules.reset(std::move(d.reminderRules));
    m_fields.reset(std::move(d.customFields));
    // One changed for the whole fill, so the view redraws once.
    emit changed();
}

EventDraft EventFormState::draft() const
{
    // Rules and custom fields are copied out of the models, so the draft does not follow later
    // edits.
    return EventDraft{.title = m_title,
                      .description = m_description,
                      .category = m_category,
                      .calendar = m_dateType == QLatin1String("lunar") ? EventDraft::Calendar::Lunar : EventDraft::Calendar::Solar,
                      .date = m_date,
                      .hasYear = m_hasSelectedYear,
                      .repeatType = m_repeatType,
                      .repeatInterval = m_repeatInterval,
                      .repeatUnit = m_repeatUnit,
                      .reminderRules = m_rules.rules(),
                      .customFields = m_fields.fields()};
}

Json EventFormState::requestBody(qint64 userId) const
{
    const EventDraft d = draft();
    // The edit form sends an update body and the add form a create body, both for the given user.
    return editing() ? d.updateBody(userId) : d.createBody(userId);
}

bool EventFormState::validate()
{
    // Only an empty title fails; a title of spaces passes this check.
    m_titleError = m_title.isEmpty() ? QStringLiteral("请输入事件标题") : QString();
    // Every half-typed pair shows its message, also when the title is missing.
    const bool pairsWhole = m_fields.check();
    return m_titleError.isEmpty() && pairsWhole;
}

void EventFormState::logAddRequest(const Json &body, qint64 userId) const
{
    qCDebug(lcScreen).noquote() << QStringLiteral("使用用户ID: %1").arg(userId);
    qCDebug(lcScreen).noquote() << "=== 添加事件请求参数 ===";
    qCDebug(lcScreen).noquote() << jsonText(body);
    qCDebug(lcScreen).noquote() << "提醒配置详情:";
    const Json &configs = body["reminderConfigs"];
    // Walks the rules and the body's reminderConfigs side by side, up to the shorter, so rule i is
    // logged with config i.
    for (size_t i = 0; i < m_rules.rules().size() && i < configs.size(); ++i) {
        const ReminderRule &r = m_rules.rules()[i];
        const Json &c = configs[i];
        qCDebug(lcScreen).noquote() << QStringLiteral("  提醒%1: 提前%2天, 时间%3, 通知方式%4, sendSms=%5, sendEmail=%6, sendVoice=%7, sendWechat=%8")
                                           .arg(i + 1)
                                           .arg(r.reminderDays)
                                           .arg(r.reminderTime, channelsText(r.notificationTypes))
                                           .arg(c["sendSms"].get<int>())
                                           .arg(c["sendEmail"].get<int>())
                                           .arg(c["sendVoice"].get<int>())
                                           .arg(c["sendWechat"].get<int>());
    }
}

void EventFormState::submitForm()
{
    // A submission in flight blocks further taps.
    if (m_submitting)
        return;
    const bool valid = validate();
    // Emitted before the early return so a new titleError shows even when the form is invalid.
    emit changed();
    if (!valid)
        return;
    m_submitting = true;
    // Second emit so the view sees submitting turn true and can disable the button.
    emit changed();

    // The mode and event id are copied into the frame at the start, as the form may be gone when
    // they are read.
    [](QPointer<EventFormState> self, bool edit, qint64 eventId) -> QCoro::Task<> {
        // Failures of the sign-in step become session.error; the add form also refreshes the
        // user's details, the edit form only initializes.
        const Outcome<void> session = co_await attempt([](bool refreshUser) -> QCoro::Task<> {
            AuthService &auth = AuthService::instance();
            co_await auth.initialize();
            if (refreshUser)
                co_await auth.refreshUserInfo();
        }(!edit));
        // Leaving the form discards its changes: nothing is sent for a closed form.
        if (!self)
            co_return;
        std::optional<Error> failure = session.error;
        bool requestSent = false;
        // Reference into AuthService's user; it is dereferenced only when no failure has been
        // recorded and a user is present.
        const std::optional<User> &user = AuthService::instance().currentUser();
        if (!failure && !user)
            failure = appError(QStringLiteral("请先登录"));
        // The id range check is made for the add form only.
        if (!failure && !edit && (user->id == 0 || user->id > 1'000'000'000))
            failure = appError(QStringLiteral("用户信息异常，请重新登录"));
        if (!failure) {
            const qint64 userId = user->id;
            // The body is built and moved before the request is awaited, so the form is not read
            // while the request is out.
            Json body = self->requestBody(userId);
            if (!edit)
                self->logAddRequest(body, userId);
            requestSent = true;
            failure = (co_await attempt(edit ? ApiService::updateEvent(eventId, std::move(body))
                                             : ApiService::createEventFull(std::move(body))))
                          .error;
        }
        // Checked again because the form may have been closed during the request.
        if (!self)
            co_return;
        if (failure) {
            const QString reason = writeFailureText(*failure);
            // Add failures read "添加失败"; edit failures read "更新失败" for 5000 ms once the request
            // went out, and "编辑失败" when sign-in or the user check stopped it first.
            if (!edit)
                SnackBarCenter::instance().show(QStringLiteral("添加失败: ") + reason, SnackBarCenter::kRed);
            else if (requestSent)
                SnackBarCenter::instance().show(QStringLiteral("更新失败: ") + reason, SnackBarCenter::kRed, 5000);
            else
                SnackBarCenter::instance().show(QStringLiteral("编辑失败: ") + reason, SnackBarCenter::kRed);
        } else {
            // Only the add form shows a success message; both leave with true.
            if (!edit)
                SnackBarCenter::instance().show(QStringLiteral("事件添加成功"), SnackBarCenter::kGreen, 1000);
            Navigator::instance().pop(true);
        }
        // Checked again after pop, which leaves the screen.
        if (!self)
            co_return;
        // Reset on failure as well, so the user can submit again.
        self->m_submitting = false;
        emit self->changed();
    }(this, editing(), m_eventId);
}

void EventFormState::goBack()
{
    // The edit form returns false; the add form pops with no value.
    if (editing())
        Navigator::instance().pop(false);
    else
        Navigator::instance().pop();
}

// ---------------------------------------------------------------- edit form

EditEventScreenState::EditEventScreenState(const Event &event, QObject *parent)
    : EventFormState(Mode::Edit, parent)
{
    // Goes through setEvent so the one-time fill rule also holds here.
    setEvent(QVariant::fromValue(event));
}

void EditEventScreenState::setEvent(const QVariant &event)
{
    // Once an event is held, later values are ignored, as are values that do not convert to Event.
    if (m_event.isValid() || !event.canConvert<Event>())
        return;
    // Stored before filling, so a setEvent re-entered from the fill is refused.
    m_event = event;
    initializeFormData(event.value<Event>());
    emit eventChanged();
}
