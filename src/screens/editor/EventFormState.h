#pragma once

#include "CustomFieldModel.h"
#include "DatePickerState.h"
#include "EventDraft.h"
#include "Json.h"
#include "ReminderRuleModel.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

struct Event;

// The behaviour shared by the add and the edit form: fields, option tables,
// the date, the repeat rule, reminder rules, custom information and the
// submission (the event it reads and the body it sends: EventDraft). AddEventScreenState and
// EditEventScreenState only say which form they are.
class EventFormState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use AddEventScreenState or EditEventScreenState")
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(QString screenTitle READ screenTitle CONSTANT)
    Q_PROPERTY(QString submitLabel READ submitLabel CONSTANT)
    Q_PROPERTY(QVariantList categoryOptions READ categoryOptions CONSTANT)
    Q_PROPERTY(QVariantList repeatOptions READ repeatOptions CONSTANT)
    Q_PROPERTY(QVariantList unitOptions READ unitOptions CONSTANT)
    Q_PROPERTY(QVariantList channelOptions READ channelOptions CONSTANT)
    Q_PROPERTY(int selectedCategory READ selectedCategory NOTIFY changed)
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString titleError READ titleError NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString dateType READ dateType WRITE setDateType NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(bool hasSelectedYear READ hasSelectedYear NOTIFY changed)
    Q_PROPERTY(QString repeatType READ repeatType NOTIFY changed)
    Q_PROPERTY(int repeatIndex READ repeatIndex NOTIFY changed)
    Q_PROPERTY(int repeatInterval READ repeatInterval NOTIFY changed)
    Q_PROPERTY(QString repeatUnit READ repeatUnit NOTIFY changed)
    Q_PROPERTY(int unitIndex READ unitIndex NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(ReminderRuleModel *reminderRules READ reminderRules CONSTANT)
    Q_PROPERTY(int reminderCount READ reminderCount NOTIFY changed)
    Q_PROPERTY(CustomFieldModel *customFields READ customFields CONSTANT)
    Q_PROPERTY(int customFieldCount READ customFieldCount NOTIFY changed)
public:
    enum class Mode { Add, Edit };

    ~EventFormState() override;

    bool editing() const { return m_mode == Mode::Edit; }
    QString screenTitle() const;
    QString submitLabel() const;
    // {id, label, color}, {code, label}, {code, label}, {code, label, icon}
    QVariantList categoryOptions() const;
    QVariantList repeatOptions() const;
    QVariantList unitOptions() const;
    QVariantList channelOptions() const;

    int selectedCategory() const { return m_category; }
    int categoryIndex() const;
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString titleError() const { return m_titleError; }
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QString dateType() const { return m_dateType; }
    // "solar" or "lunar"; the month and day stay and are read in the other calendar.
    void setDateType(const QString &type);
    FormDate selectedDate() const { return m_date; }
    QString dateText() const;
    bool hasSelectedYear() const { return m_hasSelectedYear; }
    QString repeatType() const { return m_repeatType; }
    int repeatIndex() const;
    int repeatInterval() const { return m_repeatInterval; }
    QString repeatUnit() const { return m_repeatUnit; }
    int unitIndex() const;
    bool submitting() const { return m_submitting; }
    ReminderRuleModel *reminderRules() { return &m_rules; }
    int reminderCount() const { return m_rules.rowCount(); }
    CustomFieldModel *customFields() { return &m_fields; }
    int customFieldCount() const { return m_fields.rowCount(); }

    Q_INVOKABLE void chooseCategory(int id);
    Q_INVOKABLE void chooseRepeat(const QString &code);
    Q_INVOKABLE void decrementInterval();
    Q_INVOKABLE void incrementInterval();
    Q_INVOKABLE void chooseUnit(const QString &code);

    // Asks the platform to close the on-screen keyboard.
    Q_INVOKABLE void hideKeyboard() const;
    // Date: hides the keyboard, then asks the view for the dialog.
    Q_INVOKABLE void selectDate();
    Q_INVOKABLE void preparePicker(DatePickerState *picker) const;
    Q_INVOKABLE void applyPicker(DatePickerState *picker);
    void applyDateResult(const DatePickerResult &result);

    // Reminder rules, by the row key of their card (ReminderRuleModel)
    Q_INVOKABLE void addReminderConfig();
    Q_INVOKABLE void removeReminderConfig(qint64 rowKey);
    Q_INVOKABLE void updateReminderConfig(qint64 rowKey, const QString &key, const QVariant &value);
    Q_INVOKABLE void changeReminderDays(qint64 rowKey, int delta);
    Q_INVOKABLE void toggleChannel(qint64 rowKey, const QString &code);
    // [hour, minute] for the time picker, or empty when the rule's time is unreadable.
    Q_INVOKABLE QVariantList reminderTimeParts(qint64 rowKey) const;
    Q_INVOKABLE void setReminderTime(qint64 rowKey, int hour, int minute);

    // Custom information
    Q_INVOKABLE void addCustomField();
    Q_INVOKABLE void removeCustomField(qint64 id);
    Q_INVOKABLE void updateCustomField(qint64 id, const QString &key, const QString &text);

    Q_INVOKABLE void submitForm();
    // The back arrow: the add form closes with no result, the edit form with false.
    Q_INVOKABLE void goBack();

    // What the form holds, and the body sent for it as the given user.
    EventDraft draft() const;
    Json requestBody(qint64 userId) const;
    // The repeat code sent for the current choice ("CUSTOM" becomes its unit's type).
    QString repeatTypeToSend() const;

signals:
    void changed();
    // The view takes the focus from whichever field has it.
    void focusClearRequested();
    void datePickerRequested();

protected:
    explicit EventFormState(Mode mode, QObject *parent = nullptr);
    // Fills the form from a stored event (edit form, once, before the first drawing).
    void initializeFormData(const Event &event);
    qint64 m_eventId = 0;

private:
    bool validate();
    void logAddRequest(const Json &body, qint64 userId) const;

    Mode m_mode;
    int m_category = 1;
    QString m_title;
    QString m_titleError;
    QString m_description;
    QString m_dateType = QStringLiteral("solar");
    FormDate m_date;
    bool m_hasSelectedYear = true;
    QString m_repeatType = QStringLiteral("NONE");
    int m_repeatInterval = 1;
    QString m_repeatUnit = QStringLiteral("DAYS");
    bool m_submitting = false;
    ReminderRuleModel m_rules;
    CustomFieldModel m_fields;
};

class AddEventScreenState : public EventFormState
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit AddEventScreenState(QObject *parent = nullptr) : EventFormState(Mode::Add, parent) {}
};

// Constructed with the event to change; the list hands it over as an Event in a QVariant.
class EditEventScreenState : public EventFormState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant event READ event WRITE setEvent NOTIFY eventChanged)
public:
    explicit EditEventScreenState(QObject *parent = nullptr) : EventFormState(Mode::Edit, parent) {}
    // For code that has the event at hand.
    explicit EditEventScreenState(const Event &event, QObject *parent = nullptr);

    QVariant event() const { return m_event; }
    // Fills the form the first time an event is given; later values are ignored.
    void setEvent(const QVariant &event);

signals:
    void eventChanged();

private:
    QVariant m_event;
};
