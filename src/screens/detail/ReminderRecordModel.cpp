/*
 * Presents the reminder history to QML as a flat list model whose roles are texts and colours
 * computed from each ReminderRecord on every read. setRecords swaps the whole vector inside a
 * model reset. The static helpers heading, summary, timingText and orderText build the visible
 * lines, and the reading role joins those same pieces for a screen reader.
 */
#include "ReminderRecordModel.h"

#include "ReadingText.h"

#include <QColor>

namespace {
// The tile and pill backgrounds: the colour at 12 % opacity.
QColor tint(quint32 argb)
{
    QColor c = QColor::fromRgba(argb);
    // setAlphaF overrides whatever alpha the given colour had, so every tint is 12 % opaque.
    c.setAlphaF(0.12f);
    return c;
}

// A missing text and an empty one are treated alike.
bool isEmpty(const std::optional<QString> &text) { return !text || text->isEmpty(); }
} // namespace

int ReminderRecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant ReminderRecordModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the vector are rejected before it is indexed; any role not listed below yields
    // an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ReminderRecord &r = m_records[size_t(index.row())];
    switch (role) {
    case HeadingRole: return heading(r);
    case TypeIconRole: return r.typeIcon();
    case TypeColorRole: return QColor::fromRgba(r.typeColor());
    case TypeTintRole: return tint(r.typeColor());
    case StatusTextRole: return r.statusText();
    case StatusColorRole: return QColor::fromRgba(r.statusColor());
    case StatusTintRole: return tint(r.statusColor());
    case SummaryRole: return summary(r).value_or(QString());
    // False exactly when summary finds no line, so the view can leave that line out.
    case HasSummaryRole: return summary(r).has_value();
    case TimingTextRole: return timingText(r);
    case OrderTextRole: return orderText(r);
    case ReadingRole: return readingText({heading(r), r.statusText(), summary(r).value_or(QString()), timingText(r), orderText(r)});
    default: return {};
    }
}

QHash<int, QByteArray> ReminderRecordModel::roleNames() const
{
    return {{HeadingRole, "heading"},       {TypeIconRole, "typeIcon"},       {TypeColorRole, "typeColor"},
            {TypeTintRole, "typeTint"},     {StatusTextRole, "statusText"},   {StatusColorRole, "statusColor"},
            {StatusTintRole, "statusTint"}, {SummaryRole, "summary"},         {HasSummaryRole, "hasSummary"},
            {TimingTextRole, "timingText"}, {OrderTextRole, "orderText"}, {ReadingRole, "readingText"}};
}

void ReminderRecordModel::setRecords(std::vector<ReminderRecord> records)
{
    // A full reset rebuilds every delegate, as a wholesale replacement of the list needs.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

QString ReminderRecordModel::heading(const ReminderRecord &record)
{
    return record.formattedReminderDate() + QStringLiteral(" \u00B7 ") + record.reminderTypeText;
}

std::optional<QString> ReminderRecordModel::summary(const ReminderRecord &record)
{
    // Priority: the result summary, then the fixed waiting text for a submitted entry, then the
    // error message; an entry with none of these has no summary line.
    if (!isEmpty(record.resultSummary))
        return *record.resultSummary;
    if (record.isSubmitted())
        return QStringLiteral("已提交运营商，等待送达回执");
    if (!isEmpty(record.errorMessage))
        return *record.errorMessage;
    return std::nullopt;
}

QString ReminderRecordModel::timingText(const ReminderRecord &record)
{
    return record.reminderDaysText() + QLatin1Char(' ') + record.reminderTime.value_or(QString());
}

QString ReminderRecordModel::orderText(const ReminderRecord &record)
{
    const qint64 order = record.reminderOrder.value_or(0);
    // A missing, zero or negative order gives empty text.
    return order > 0 ? QStringLiteral("第%1次提醒").arg(order) : QString();
}
