/*
 * Drives the contacts import screen: a source (the contact picker or a chosen file) is read in the
 * background into a preview, whose candidate dates fill a list model where each row carries a
 * tick, an outcome and a failed flag. The ticked rows are then created one after another, with
 * progress and cancel. The state moves through the phases Choosing, Reading, Previewing,
 * Importing, Finished and Failed, and most actions check the phase before they do anything. Each
 * background step is a coroutine that holds a QPointer to the state, so it stops quietly once the
 * screen is gone. The model's changes and resets are passed on as the state's single changed
 * signal.
 */
#include "ContactsImportScreenState.h"

#include "ContactPicker.h"
#include "DateFormatter.h"
#include "Error.h"
#include "EventPresentation.h"
#include "ImportBody.h"
#include "Navigator.h"
#include "ReadingText.h"
#include "SnackBarCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

using ContactsImport::Candidate;

// ---------------------------------------------------------------- model

void ContactsImportModel::reset(std::vector<Candidate> candidates)
{
    // The begin/end reset bracket makes attached views drop every old row before the new rows
    // appear.
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(candidates.size());
    for (Candidate &c : candidates) {
        // Only New candidates start ticked; Existing and Repeated rows start unticked, with no
        // outcome and not failed.
        const bool fresh = c.state == Candidate::State::New;
        m_rows.push_back(Row{std::move(c), fresh, {}, false});
    }
    endResetModel();
}

void ContactsImportModel::setTicked(int row, bool ticked)
{
    // Out-of-range rows and ticks that would not change return without emitting, so ticking a row
    // twice sends a single dataChanged.
    if (row < 0 || row >= rowCount() || m_rows[size_t(row)].ticked == ticked)
        return;
    m_rows[size_t(row)].ticked = ticked;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {TickedRole});
}

void ContactsImportModel::setOutcome(int row, const QString &outcome, bool failed)
{
    if (row < 0 || row >= rowCount())
        return;
    Row &r = m_rows[size_t(row)];
    r.outcome = outcome;
    r.failed = failed;
    // A failed row keeps its candidate state and its tick; only a created row becomes Existing and
    // is unticked.
    if (!failed) {
        // Created: it is one of the user's events now.
        r.candidate.state = Candidate::State::Existing;
        r.ticked = false;
    }
    const QModelIndex at = index(row);
    // No roles are listed because an outcome changes the status, ticked, failed, imported and
    // description roles at once.
    emit dataChanged(at, at);
}

// The list is flat: a valid parent has no children.
int ContactsImportModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ContactsImportModel::data(const QModelIndex &index, int role) const
{
    // Negative rows are excluded by isValid, and rows past the end by the count check.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &r = m_rows[size_t(index.row())];
    const Candidate &c = r.candidate;
    auto dateText = [&] { return DateFormatter::formatEventDate(ContactsImport::asEvent(c)); };
    auto detailText = [&] {
        return EventPresentation::repeatTypeText(ContactsImport::kRepeatType, 0) + QStringLiteral(" · ") + getCategoryName(ContactsImport::kCategory);
    };
    auto statusText = [&] {
        // An outcome takes precedence over the candidate state, so a created row, now Existing,
        // shows its outcome rather than the Existing text.
        if (!r.outcome.isEmpty())
            return r.outcome;
        switch (c.state) {
        case Candidate::State::Existing:
            return QStringLiteral("已存在");
        case Candidate::State::Repeated:
            return QStringLiteral("重复");
        case Candidate::State::New:
            break;
        }
        // A New row that the import has not reached shows an empty status.
        return QString();
    };
    switch (role) {
    case TitleRole:
        return c.title;
    case DateTextRole:
        return dateText();
    case DetailTextRole:
        return detailText();
    case StatusTextRole:
        return statusText();
    case NoteRole:
        return c.note();
    case TickedRole:
        return r.ticked;
    case FailedRole:
        return r.failed;
    case DescriptionRole:
        // Joins date, detail, note and status into one text, the same parts the row shows after
        // its title.
        return readingText({dateText(), detailText(), c.note(), statusText()});
    case ImportedRole:
        // True only when the row has an outcome that is not a failure.
        return r.imported();
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactsImportModel::roleNames() const
{
    return {{TitleRole, "title"},       {DateTextRole, "dateText"}, {DetailTextRole, "detailText"}, {StatusTextRole, "statusText"},
            {NoteRole, "note"},         {TickedRole, "ticked"},     {FailedRole, "failed"},         {DescriptionRole, "description"}, {ImportedRole, "imported"}};
}

// ---------------------------------------------------------------- state

ContactsImportScreenState::ContactsImportScreenState(QObject *parent)
    : QObject(parent)
{
    // Every property that notifies on changed is re-read after a tick change or a reset, e.g.
    // tickedCount and canImport.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &ContactsImportScreenState::changed);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &ContactsImportScreenState::changed);
}

ContactsImportScreenState::~ContactsImportScreenState() = default;

bool ContactsImportScreenState::picksContacts() const { return ContactPicker::shared().available(); }

QString ContactsImportScreenState::chooseText() const
{
    return picksContacts() ? QStringLiteral("从通讯录选择联系人") : QStringLiteral("选择 .vcf 文件");
}

QString ContactsImportScreenState::headerText() const
{
    // The first number counts every row, including those the user already has.
    return QStringLiteral("找到 %1 个日期，已存在 %2 个").arg(m_model.rowCount()).arg(m_existing);
}

QString ContactsImportScreenState::problemsHeading() const
{
    QStringList parts;
    // Each part appears only when its count is positive, so with no problems the heading is empty.
    if (m_problemCards > 0)
        parts << QStringLiteral("%1 张名片未能读取").arg(m_problemCards);
    if (m_problemValues > 0)
        parts << QStringLiteral("%1 个日期已忽略").arg(m_problemValues);
    return parts.join(QStringLiteral("，"));
}

QVariantList ContactsImportScreenState::reminderOptions() const
{
    QVariantList options;
    for (ContactsImport::ReminderChoice c : ContactsImport::reminderChoices())
        options << QVariantMap{{QStringLiteral("label"), ContactsImport::reminderLabel(c)}};
    return options;
}

int ContactsImportScreenState::reminderIndex() const
{
    const auto &choices = ContactsImport::reminderChoices();
    // The position of the current choice in reminderChoices, which matches the order of
    // reminderOptions.
    return int(std::find(choices.begin(), choices.end(), m_reminder) - choices.begin());
}

int ContactsImportScreenState::tickedCount() const
{
    int n = 0;
    for (const auto &r : m_model.rows())
        n += r.ticked ? 1 : 0;
    return n;
}

QString ContactsImportScreenState::toggleAllText() const
{
    bool anyNew = false;
    for (const auto &r : m_model.rows()) {
        // The label offers ticking as soon as any New row is unticked. Example: New rows ticked
        // and unticked gives 全选; both ticked gives 全不选; no New rows and nothing ticked gives 全选.
        if (r.candidate.state == Candidate::State::New) {
            anyNew = true;
            if (!r.ticked)
                return QStringLiteral("全选");
        }
    }
    return anyNew || tickedCount() > 0 ? QStringLiteral("全不选") : QStringLiteral("全选");
}

QString ContactsImportScreenState::limitText() const
{
    // The limit is checked only while previewing, from the ticked count and the account's event
    // count.
    return m_phase == Previewing ? ContactsImport::limitProblem(tickedCount(), m_accountEvents) : QString();
}

// Needs the preview phase, at least one tick and no limit problem.
bool ContactsImportScreenState::canImport() const { return m_phase == Previewing && tickedCount() > 0 && limitText().isEmpty(); }

QString ContactsImportScreenState::importName() const { return QStringLiteral("导入勾选的 %1 个日期").arg(tickedCount()); }

QString ContactsImportScreenState::progressText() const
{
    int created = 0;
    // Counts successful outcomes only. Example: 5 ticked, 3 requests done, 1 of them failed gives
    // "已导入 2 / 5".
    for (const auto &r : m_model.rows())
        created += r.imported() ? 1 : 0;
    const QString counts = QStringLiteral("已导入 %1 / %2").arg(created).arg(m_total);
    return cancelling() ? QStringLiteral("正在取消，") + counts : counts;
}

// m_done counts failed requests too, so the bar advances on failures; with no total it stays at 0
// and avoids dividing by zero.
double ContactsImportScreenState::progress() const { return m_total > 0 ? double(m_done) / m_total : 0.0; }

QString ContactsImportScreenState::suggestedFolder() const
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Falls back to the home folder when the downloads location is not an existing directory.
    return QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

void ContactsImportScreenState::chooseSource()
{
    // Ignored while a reading or an import is in progress.
    if (m_phase == Reading || m_phase == Importing)
        return;
    if (!picksContacts()) {
        emit fileRequested();
        return;
    }
    // The coroutine lambda is called at once with a QPointer, so a screen closed while the picker
    // is open is simply not touched.
    [](QPointer<ContactsImportScreenState> self) -> QCoro::Task<> {
        std::optional<QByteArray> picked;
        try {
            picked = co_await ContactPicker::shared().pick();
        } catch (const Error &e) {
            // A picker error moves the screen to Failed with its display text.
            if (self)
                self->fail(displayText(e));
            co_return;
        }
        // When the picker yields nothing, the phase and data stay as they were.
        if (self && picked)
            self->read(ContactsImport::readBytes(std::move(*picked)), QStringLiteral("通讯录"));
    }(this);
}

void ContactsImportScreenState::openFile(const QString &path)
{
    // An empty path is ignored, like a call during reading or importing.
    if (m_phase == Reading || m_phase == Importing || path.isEmpty())
        return;
    read(ContactsImport::readFile(path), QFileInfo(path).fileName());
}

void ContactsImportScreenState::read(QCoro::Task<VCard::Contents> reading, const QString &name)
{
    m_phase = Reading;
    m_fileName = name;
    m_error.clear();
    m_summary.clear();
    // Each reading takes the next generation and the coroutine keeps its own copy. Example:
    // reading A gets 1, reading B gets 2; when A's contents arrive m_generation is 2, so A returns
    // without touching the state.
    const int generation = ++m_generation;
    emit changed();
    [](QPointer<ContactsImportScreenState> self, QCoro::Task<VCard::Contents> reading, int generation) -> QCoro::Task<> {
        std::optional<ContactsImport::Preview> preview;
        std::optional<Error> failure;
        try {
            VCard::Contents contents = co_await std::move(reading);
            // Checked between the two awaits so a replaced reading does not go on to build a
            // preview.
            if (!self || self->m_generation != generation)
                co_return;
            preview = co_await ContactsImport::preview(std::move(contents));
        } catch (...) {
            // Any exception from reading or previewing becomes an Error for the failure text.
            failure = toError(std::current_exception());
        }
        if (!self || self->m_generation != generation)
            co_return;
        if (failure) {
            self->fail(writeFailureText(*failure));
            co_return;
        }
        // Problem lines and counts are rebuilt for each reading; each problem counts either as a
        // skipped card or as an ignored value.
        self->m_problemLines.clear();
        self->m_problemCards = self->m_problemValues = 0;
        for (const VCard::Problem &p : preview->problems) {
            self->m_problemLines << QStringLiteral("%1：%2").arg(VCard::describe(p.position, p.name), p.reason);
            (p.cardSkipped ? self->m_problemCards : self->m_problemValues) += 1;
        }
        self->m_existing = preview->existingCount();
        self->m_accountEvents = preview->accountEvents;
        self->m_phase = Previewing;
        // The model reset also emits changed through the forwarded modelReset, after the phase is
        // already Previewing.
        self->m_model.reset(std::move(preview->candidates));
        emit self->changed();
        SnackBarCenter::instance().announce(self->headerText());
    }(this, std::move(reading), generation);
}

void ContactsImportScreenState::fail(const QString &message)
{
    // Only the phase and the error change; the file name and the model's rows are left as they
    // were.
    m_phase = Failed;
    m_error = message;
    emit changed();
    SnackBarCenter::instance().announce(message);
}

void ContactsImportScreenState::setTicked(int row, bool ticked)
{
    // Ticks are ignored outside the preview, so rows cannot change during or after an import.
    if (m_phase == Previewing)
        m_model.setTicked(row, ticked);
}

void ContactsImportScreenState::toggleAll()
{
    if (m_phase != Previewing)
        return;
    // The direction follows the current label; ticking marks only New rows, and every other row
    // ends unticked either way.
    const bool tick = toggleAllText() == u"全选";
    for (int i = 0; i < m_model.rowCount(); ++i)
        m_model.setTicked(i, tick && m_model.rows()[size_t(i)].candidate.state == Candidate::State::New);
}

void ContactsImportScreenState::chooseReminder(int index)
{
    const auto &choices = ContactsImport::reminderChoices();
    // Out-of-range indexes, or any call outside the preview, are ignored.
    if (index < 0 || index >= int(choices.size()) || m_phase != Previewing)
        return;
    m_reminder = choices[size_t(index)];
    emit changed();
}

void ContactsImportScreenState::startImport()
{
    if (!canImport())
        return;
    // chosen[k] is a copy of the candidate at model row rows[k]; the progress callback maps
    // results back by that position.
    std::vector<Candidate> chosen;
    std::vector<int> rows;
    for (int i = 0; i < m_model.rowCount(); ++i) {
        if (m_model.rows()[size_t(i)].ticked) {
            chosen.push_back(m_model.rows()[size_t(i)].candidate);
            rows.push_back(i);
        }
    }
    m_phase = Importing;
    m_done = 0;
    m_total = int(chosen.size());
    // Clears an earlier cancel so it cannot stop this import.
    m_cancelRequested = false;
    emit changed();

    [](QPointer<ContactsImportScreenState> self, std::vector<Candidate> chosen, std::vector<int> rows,
       ContactsImport::ReminderChoice reminder) -> QCoro::Task<> {
        // The row count is taken before awaiting and is passed to summaryText.
        const int candidates = self->m_model.rowCount();
        std::optional<ContactsImport::Outcome> outcome;
        std::optional<Error> failure;
        try {
            // The callback runs after each request; its return value tells createAll whether to go
            // on.
            outcome = co_await ContactsImport::createAll(std::move(chosen), reminder, &ImportBody::build,
                                                         [self, rows](const ContactsImport::Progress &p) {
                                                             // A closed screen stops the import after this request.
                                                             if (!self)
                                                                 return false;
                                                             self->m_done = p.done;
                                                             // p.done counts finished requests from 1, so the row
                                                             // just finished is rows[p.done - 1]: after the first
                                                             // request, rows[0].
                                                             const int row = rows[size_t(p.done - 1)];
                                                             self->m_model.setOutcome(row,
                                                                                      p.failure.isEmpty() ? QStringLiteral("已导入")
                                                                                                          : QStringLiteral("失败：") + p.failure,
                                                                                      !p.failure.isEmpty());
                                                             // Returns false once cancel was requested, stopping
                                                             // after this request.
                                                             return !self->m_cancelRequested;
                                                         });
        } catch (...) {
            failure = toError(std::current_exception());
        }
        if (!self)
            co_return;
        if (failure) {
            // Nothing was sent (no session, no user): the preview stays.
            self->m_phase = Previewing;
            emit self->changed();
            SnackBarCenter::instance().show(QStringLiteral("导入失败: ") + writeFailureText(*failure), SnackBarCenter::kRed);
            co_return;
        }
        // The row after the last reported one is marked uncertain and failed. Example: 4 chosen,
        // progress reached done = 2 when the network stopped, so rows[2] gets the network text.
        if (outcome->networkStopped && self->m_done < int(rows.size()))
            self->m_model.setOutcome(rows[size_t(self->m_done)], QStringLiteral("网络不可用，未能确认是否已导入"), true);
        self->m_summary = ContactsImport::summaryText(*outcome, candidates);
        // The summary shows as a failure if the network stopped or any request failed.
        self->m_summaryIsFailure = outcome->networkStopped || outcome->failed > 0;
        self->m_phase = Finished;
        emit self->changed();
        SnackBarCenter::instance().announce(self->m_summary);
    }(this, std::move(chosen), std::move(rows), m_reminder);
}

void ContactsImportScreenState::cancelImport()
{
    // Only the first cancel during an import has an effect.
    if (m_phase != Importing || m_cancelRequested)
        return;
    m_cancelRequested = true;
    emit changed();
}

void ContactsImportScreenState::goBack()
{
    // Set in every phase, so an import in progress stops at its next progress callback; the
    // QPointer check there also covers a destroyed screen.
    m_cancelRequested = true;
    Navigator::instance().pop();
}
