#include "EventFormState.h"

#include "ApiService.h"
#include "AuthService.h"
#include "Clock.h"
#include "Error.h"
#include "Event.h"
#include "EventPresentation.h"
#include "JsonRead.h"
#include "Logging.h"
#include "Navigator.h"
#include "SnackBarCenter.h"

#include <QColor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>

#include <algorithm>

namespace {
struct Option
{
    const char *code;
    const char *label;
};

// The repeat drop-down, in order.
const Option kRepeatOptions[] = {{"NONE", "不重复"},  {"DAILY", "每天"},  {"WEEKLY", "每周"},
                                 {"MONTHLY", "每月"}, {"YEARLY", "每年"}, {"CUSTOM", "自定义间隔"}};
// Custom interval units and the repeat type each is sent as.
struct Unit
{
    const char *code;
    const char *label;
    const char *repeatType;
};
const Unit kUnits[] = {{"DAYS", "天", "DAILY"}, {"WEEKS", "周", "WEEKLY"}, {"MONTHS", "月", "MONTHLY"}, {"YEARS", "年", "YEARLY"}};
// Notification channels, in chip order.
struct Channel
{
    const char *code;
    const char *label;
    const char *icon;
};
const Channel kChannels[] = {{"sms", "短信", "sms"}, {"voice", "电话", "phone"}, {"wechat", "公众号", "chat_bubble"}, {"email", "邮箱", "email"}};

// The unit a stored repeat type opens with.
QString unitFor(const QString &repeatType)
{
    for (const Unit &u : kUnits) {
        if (repeatType == QLatin1String(u.repeatType))
            return QLatin1String(u.code);
    }
    return QStringLiteral("DAYS");
}

QDate today() { return Clock::instance().now().toLocal().date(); }

bool isGregorian(const FormDate &d, bool hasYear)
{
    // Without a year, 29 February is a real day (it comes back in leap years).
    return QDate(hasYear ? d.year : 2000, d.month, d.day).isValid();
}

QString channelsText(const QStringList &types) { return QLatin1Char('[') + types.join(QStringLiteral(", ")) + QLatin1Char(']'); }
} // namespace

EventFormState::EventFormState(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    const QDate now = today();
    m_date = FormDate{now.year(), now.month(), now.day()};
    if (mode == Mode::Edit)
        m_repeatInterval = 0;
    // The section buttons follow the number of entries.
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(&m_rules), static_cast<QAbstractItemModel *>(&m_fields)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &EventFormState::changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &EventFormState::changed);
        connect(model, &QAbstractItemModel::modelReset, this, &EventFormState::changed);
    }
}

EventFormState::~EventFormState() = default;

QString EventFormState::screenTitle() const { return editing() ? QStringLiteral("编辑事件") : QStringLiteral("添加事件"); }
QString EventFormState::submitLabel() const { return editing() ? QStringLiteral("保存修改") : QStringLiteral("添加事件"); }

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
    for (const Unit &u : kUnits)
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

int EventFormState::categoryIndex() const
{
    const auto &map = categoryMap();
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i].first == m_category)
            return int(i);
    }
    return -1;
}

int EventFormState::repeatIndex() const
{
    for (int i = 0; i < int(std::size(kRepeatOptions)); ++i) {
        if (m_repeatType == QLatin1String(kRepeatOptions[i].code))
            return i;
    }
    return -1;
}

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
    if ((type != QLatin1String("solar") && type != QLatin1String("lunar")) || type == m_dateType)
        return;
    m_dateType = type;
    // The month and day are read in the other calendar. A day that calendar
    // does not have would be refused or stored as nonsense: no lunar month
    // has a 31st, and a lunar 30 February becomes the next solar day after
    // the month's end, as the date dialog rolls a missing 29 February over.
    if (type == QLatin1String("lunar")) {
        m_date.day = std::min(m_date.day, 30);
    } else if (!isGregorian(m_date, m_hasSelectedYear)) {
        const QDate carried = carriedDate(m_date.year, m_date.month, m_date.day);
        m_date = FormDate{m_date.year, carried.month(), carried.day()};
        if (m_hasSelectedYear)
            m_date.year = carried.year();
    }
    emit changed();
}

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
    if (code == QLatin1String("CUSTOM")) {
        m_repeatInterval = std::max(m_repeatInterval, 1);
    } else {
        m_repeatInterval = 0;
        m_repeatUnit = unitFor(code);
    }
    m_repeatType = code;
    emit changed();
}

void EventFormState::decrementInterval()
{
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

QString EventFormState::repeatTypeToSend() const
{
    if (m_repeatType != QLatin1String("CUSTOM"))
        return m_repeatType;
    for (const Unit &u : kUnits) {
        if (m_repeatUnit == QLatin1String(u.code))
            return QLatin1String(u.repeatType);
    }
    return QStringLiteral("DAILY");
}

// ---------------------------------------------------------------- date

void EventFormState::hideKeyboard() const { QGuiApplication::inputMethod()->hide(); }

void EventFormState::selectDate()
{
    emit focusClearRequested();
    [](QPointer<EventFormState> self) -> QCoro::Task<> {
        QGuiApplication::inputMethod()->hide();
        co_await Clock::instance().delay(std::chrono::milliseconds(100));
        if (self)
            emit self->datePickerRequested();
    }(this);
}

void EventFormState::preparePicker(DatePickerState *picker) const
{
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
    m_date = result.date;
    m_hasSelectedYear = result.hasYear;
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
void EventFormState::removeReminderConfig(qint64 rowKey) { m_rules.remove(rowKey); }

void EventFormState::updateReminderConfig(qint64 rowKey, const QString &key, const QVariant &value)
{
    m_rules.update(rowKey, key, value);
}

void EventFormState::changeReminderDays(qint64 rowKey, int delta)
{
    const ReminderRule *rule = m_rules.rule(rowKey);
    if (!rule || rule->reminderDays + delta < 0)
        return;
    updateReminderConfig(rowKey, QStringLiteral("reminderDays"), rule->reminderDays + delta);
}

void EventFormState::toggleChannel(qint64 rowKey, const QString &code)
{
    const ReminderRule *rule = m_rules.rule(rowKey);
    if (!rule)
        return;
    QStringList types = rule->notificationTypes.isEmpty() ? QStringList{QStringLiteral("sms")} : rule->notificationTypes;
    if (types.contains(code)) {
        types.removeAll(code);
        if (types.isEmpty())
            types = {QStringLiteral("sms")};
    } else {
        types << code;
    }
    updateReminderConfig(rowKey, QStringLiteral("notificationTypes"), types);
}

QVariantList EventFormState::reminderTimeParts(qint64 rowKey) const
{
    const ReminderRule *rule = m_rules.rule(rowKey);
    if (!rule)
        return {};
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
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return;
    updateReminderConfig(rowKey, QStringLiteral("reminderTime"),
                         QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0')));
}

// ---------------------------------------------------------------- custom information

void EventFormState::addCustomField() { m_fields.add(); }
void EventFormState::removeCustomField(qint64 id) { m_fields.remove(id); }

void EventFormState::updateCustomField(qint64 id, const QString &key, const QString &text)
{
    m_fields.update(id, key, text);
}

// ---------------------------------------------------------------- filling and sending

void EventFormState::initializeFormData(const Event &event)
{
    qCDebug(lcScreen).noquote() << "=== 编辑页面后端返回的事件数据 ===";
    qCDebug(lcScreen).noquote() << QStringLiteral("事件ID: %1, 标题: %2, 重复类型: %3, 重复间隔: %4")
                                       .arg(event.id)
                                       .arg(event.title, event.repeatType.value_or(QStringLiteral("null")),
                                            event.repeatInterval ? QString::number(*event.repeatInterval) : QStringLiteral("null"));
    for (const ReminderConfig &c : event.reminderConfigs.value_or(std::vector<ReminderConfig>{})) {
        auto flag = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("null"); };
        qCDebug(lcScreen).noquote() << QStringLiteral("提醒配置: id=%1, type=%2, sendSms=%3, sendEmail=%4, sendVoice=%5, sendWechat=%6")
                                           .arg(flag(c.id), reminderTypeName(c.type), flag(c.sendSms), flag(c.sendEmail),
                                                flag(c.sendVoice), flag(c.sendWechat));
    }
    for (const Json &d : event.customDataList.value_or(std::vector<Json>{}))
        qCDebug(lcScreen).noquote() << "自定义数据: " + jsonText(d);
    qCDebug(lcScreen).noquote() << "================================";

    m_eventId = event.id;
    m_title = event.title;
    m_description = event.description;

    // The stored month and day are kept exactly, also when they make no
    // Gregorian date (lunar 2-30, or 29 February without a year): saving
    // without touching the date sends them back unchanged.
    const QDate now = today();
    const bool lunar = !event.solarYear && !event.solarMonth && !event.solarDay;
    const auto &year = lunar ? event.lunarYear : event.solarYear;
    const auto &month = lunar ? event.lunarMonth : event.solarMonth;
    const auto &day = lunar ? event.lunarDay : event.solarDay;
    m_dateType = lunar ? QStringLiteral("lunar") : QStringLiteral("solar");
    m_date = FormDate{int(year.value_or(now.year())), int(month.value_or(now.month())), int(day.value_or(now.day()))};
    m_hasSelectedYear = year.has_value();

    m_category = int(event.category.value_or(1));
    m_repeatInterval = int(event.repeatInterval.value_or(0));
    const bool custom = event.repeatType == QStringLiteral("CUSTOM")
        || (m_repeatInterval > 0 && event.repeatType != QStringLiteral("NONE"));
    if (custom) {
        m_repeatType = QStringLiteral("CUSTOM");
        m_repeatUnit = unitFor(event.repeatType.value_or(QStringLiteral("DAILY")));
    } else {
        m_repeatType = event.repeatType.value_or(QStringLiteral("NONE"));
        m_repeatUnit = unitFor(m_repeatType);
    }

    std::vector<ReminderRule> rules;
    if (!event.reminderConfigs || event.reminderConfigs->empty()) {
        qCDebug(lcScreen).noquote() << "后端提醒配置为空，不设置默认配置";
    } else {
        for (const ReminderConfig &c : *event.reminderConfigs) {
            QStringList channels;
            if (c.sendSms == 1)
                channels << QStringLiteral("sms");
            if (c.sendEmail == 1)
                channels << QStringLiteral("email");
            if (c.sendVoice == 1)
                channels << QStringLiteral("voice");
            if (c.sendWechat == 1)
                channels << QStringLiteral("wechat");
            if (!channels.isEmpty()) {
                qCDebug(lcScreen).noquote() << "根据发送标志设置通知方式: " + channelsText(channels);
            } else {
                const QString typeName = reminderTypeName(c.type);
                for (const char *code : {"sms", "email", "voice", "wechat"}) {
                    if (typeName.contains(QLatin1String(code)))
                        channels << QLatin1String(code);
                }
                if (!channels.isEmpty())
                    qCDebug(lcScreen).noquote() << "根据提醒类型设置通知方式: " + channelsText(channels);
            }
            if (channels.isEmpty()) {
                channels << QStringLiteral("sms");
                qCDebug(lcScreen).noquote() << "无法确定通知方式，默认使用短信";
            }
            // A rule without a stored id takes the next free number, so ids stay unique.
            qint64 id = c.id.value_or(qint64(rules.size()) + 1);
            if (!c.id && std::any_of(rules.begin(), rules.end(), [id](const ReminderRule &r) { return r.id == id; }))
                id = std::max_element(rules.begin(), rules.end(), [](const auto &a, const auto &b) { return a.id < b.id; })->id + 1;
            rules.push_back(ReminderRule{id, c.reminderDays.value_or(0), c.reminderTime.value_or(QStringLiteral("09:00")),
                                         c.reminderOrder.value_or(1), channels});
        }
    }
    m_rules.reset(std::move(rules));

    std::vector<CustomField> fields;
    if (event.customDataList) {
        for (size_t i = 0; i < event.customDataList->size(); ++i) {
            const Json &d = (*event.customDataList)[i];
            auto isText = [&](const char *key) { return !d.contains(key) || d[key].is_string() || d[key].is_null(); };
            const qint64 order = d.contains("dataOrder") && d["dataOrder"].is_number_integer() ? d["dataOrder"].get<qint64>() : qint64(i);
            fields.push_back(CustomField{qint64(i) + 1, jsonread::entryText(d, "dataKey"), jsonread::entryText(d, "dataValue"), order,
                                         isText("dataKey") && isText("dataValue") ? Json() : d});
        }
    }
    m_fields.reset(std::move(fields));
    emit changed();
}

Json EventFormState::requestBody(qint64 userId) const
{
    const bool solar = m_dateType == QLatin1String("solar");
    const Json null(nullptr);
    Json body = Json::object();
    body["title"] = ss(m_title);
    body["description"] = m_description.isEmpty() ? null : Json(ss(m_description));
    body["category"] = m_category;
    body["solarYear"] = solar && m_hasSelectedYear ? Json(m_date.year) : null;
    body["solarMonth"] = solar ? Json(m_date.month) : null;
    body["solarDay"] = solar ? Json(m_date.day) : null;
    body["lunarYear"] = !solar && m_hasSelectedYear ? Json(m_date.year) : null;
    body["lunarMonth"] = !solar ? Json(m_date.month) : null;
    body["lunarDay"] = !solar ? Json(m_date.day) : null;
    body["repeatType"] = ss(repeatTypeToSend());
    body["repeatInterval"] = m_repeatInterval;
    body["status"] = "ACTIVE";
    body["userId"] = userId;

    Json configs = Json::array();
    for (const ReminderRule &r : m_rules.rules()) {
        const QStringList types = r.notificationTypes.isEmpty() ? QStringList{QStringLiteral("sms")} : r.notificationTypes;
        auto flag = [&](const char *code) { return types.contains(QLatin1String(code)) ? 1 : 0; };
        Json c = Json::object();
        c["reminderDays"] = r.reminderDays;
        c["reminderTime"] = ss(r.reminderTime);
        c["reminderOrder"] = r.reminderOrder;
        c["sendEmail"] = flag("email");
        c["sendSms"] = flag("sms");
        c["sendVoice"] = flag("voice");
        c["sendWechat"] = flag("wechat");
        c["sendAppPush"] = 0;
        configs.push_back(std::move(c));
    }
    body["reminderConfigs"] = std::move(configs);

    Json custom = Json::array();
    int position = 0;
    for (const CustomField &f : m_fields.fields()) {
        if (f.key.isEmpty() || f.value.isEmpty())
            continue;
        // A part of a stored entry that is not text goes back as it came while
        // the field still shows it unchanged.
        bool keptAsStored = false;
        auto part = [&](const char *key, const QString &text) {
            if (!f.stored.is_null() && f.stored.contains(key) && !f.stored[key].is_string() && jsonread::entryText(f.stored, key) == text) {
                keptAsStored = true;
                return f.stored[key];
            }
            return Json(ss(text));
        };
        Json d = Json::object();
        d["dataKey"] = part("dataKey", f.key);
        d["dataValue"] = part("dataValue", f.value);
        d["dataOrder"] = position++;
        d["dataType"] = keptAsStored && f.stored.contains("dataType") ? f.stored["dataType"] : Json("text");
        if (editing())
            d["isNew"] = true;
        custom.push_back(std::move(d));
    }
    body["customDataList"] = std::move(custom);
    if (editing())
        body["deleteOldCustomFields"] = true;
    return body;
}

bool EventFormState::validate()
{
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
    if (m_submitting)
        return;
    const bool valid = validate();
    emit changed();
    if (!valid)
        return;
    m_submitting = true;
    emit changed();

    [](QPointer<EventFormState> self, bool edit, qint64 eventId) -> QCoro::Task<> {
        std::optional<Error> failure;
        bool requestSent = false;
        try {
            AuthService &auth = AuthService::instance();
            co_await auth.initialize();
            if (!edit)
                co_await auth.refreshUserInfo();
            // Leaving the form discards its changes: nothing is sent for a closed form.
            if (!self)
                co_return;
            const std::optional<User> &user = auth.currentUser();
            if (!user)
                throw appError(QStringLiteral("请先登录"));
            if (!edit && (user->id == 0 || user->id > 1'000'000'000))
                throw appError(QStringLiteral("用户信息异常，请重新登录"));
            const qint64 userId = user->id;
            Json body = self->requestBody(userId);
            if (!edit)
                self->logAddRequest(body, userId);
            requestSent = true;
            if (edit)
                co_await ApiService::updateEvent(eventId, std::move(body));
            else
                co_await ApiService::createEventFull(std::move(body));
        } catch (...) {
            failure = toError(std::current_exception());
        }
        if (!self)
            co_return;
        if (failure) {
            const QString reason = writeFailureText(*failure);
            if (!edit)
                SnackBarCenter::instance().show(QStringLiteral("添加失败: ") + reason, SnackBarCenter::kRed);
            else if (requestSent)
                SnackBarCenter::instance().show(QStringLiteral("更新失败: ") + reason, SnackBarCenter::kRed, 5000);
            else
                SnackBarCenter::instance().show(QStringLiteral("编辑失败: ") + reason, SnackBarCenter::kRed);
        } else {
            if (!edit)
                SnackBarCenter::instance().show(QStringLiteral("事件添加成功"), SnackBarCenter::kGreen, 1000);
            Navigator::instance().pop(true);
        }
        if (!self)
            co_return;
        self->m_submitting = false;
        emit self->changed();
    }(this, editing(), m_eventId);
}

void EventFormState::goBack()
{
    if (editing())
        Navigator::instance().pop(false);
    else
        Navigator::instance().pop();
}

// ---------------------------------------------------------------- edit form

EditEventScreenState::EditEventScreenState(const Event &event, QObject *parent)
    : EventFormState(Mode::Edit, parent)
{
    setEvent(QVariant::fromValue(event));
}

void EditEventScreenState::setEvent(const QVariant &event)
{
    if (m_event.isValid() || !event.canConvert<Event>())
        return;
    m_event = event;
    initializeFormData(event.value<Event>());
    emit eventChanged();
}
