/*
 * Keeps the route stack as entries, each with its props and, for push, a Completion whose done
 * signal the awaiting coroutine waits on. Every change updates the entries first, emits the signal
 * the view follows and depthChanged, and only then finishes removed entries. instance() returns an
 * installed navigator or a lazily built one, which create() hands to QML.
 */
#include "Navigator.h"

#include <QCoroSignal>

class Navigator::Completion : public QObject
{
    Q_OBJECT
signals:
    void done(const QVariant &result);
};

namespace {
Navigator *g_installed = nullptr;
}

Navigator::Navigator(QObject *parent) : QObject(parent) {}

Navigator::~Navigator()
{
    // Moved out first, so anything done in response to a completion works on an empty stack, not
    // the one being walked.
    auto entries = std::move(m_entries);
    for (auto &e : entries)
        finish(e, {});
}

void Navigator::finish(Entry &entry, const QVariant &result)
{
    // Moving the pointer out finishes each entry at most once; entries from open or replace have
    // none.
    if (auto c = std::move(entry.completion))
        emit c->done(result);
}

QCoro::Task<QVariant> Navigator::push(QString route, QVariantMap props)
{
    // Shared so the Completion outlives its entry: the coroutine's local and finish's local copy
    // keep it alive while done is emitted.
    auto completion = std::make_shared<Completion>();
    m_entries.push_back({route, props, completion});
    emit pushed(route, props);
    emit depthChanged();
    // Invalid when the entry was removed by replace, a reset or destruction, which finish with an
    // empty QVariant.
    const QVariant result = co_await qCoro(completion.get(), &Completion::done);
    co_return result;
}

void Navigator::open(const QString &route, const QVariantMap &props)
{
    m_entries.push_back({route, props, nullptr});
    emit pushed(route, props);
    emit depthChanged();
}

void Navigator::pop(const QVariant &result)
{
    if (m_entries.empty())
        return;
    Entry top = std::move(m_entries.back());
    m_entries.pop_back();
    emit popped();
    emit depthChanged();
    finish(top, result);
}

void Navigator::replace(const QString &route, const QVariantMap &props)
{
    std::optional<Entry> old;
    if (!m_entries.empty()) {
        old = std::move(m_entries.back());
        m_entries.pop_back();
    }
    m_entries.push_back({route, props, nullptr});
    emit replaced(route, props);
    emit depthChanged();
    if (old)
        finish(*old, {});
}

void Navigator::pushNamedAndRemoveAll(const QString &route)
{
    // Cleared after the move so the stack is surely empty before the new route goes in.
    auto old = std::move(m_entries);
    m_entries.clear();
    m_entries.push_back({route, {}, nullptr});
    emit reset(route);
    emit depthChanged();
    // Newest first, the order they would have been popped in.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        finish(*it, {});
}

QStringList Navigator::routes() const
{
    QStringList out;
    for (const auto &e : m_entries)
        out << e.route;
    return out;
}

QVariantMap Navigator::topProps() const
{
    return m_entries.empty() ? QVariantMap() : m_entries.back().props;
}

Navigator &Navigator::instance()
{
    if (g_installed)
        return *g_installed;
    static Navigator *nav = new Navigator(nullptr);
    return *nav;
}

void Navigator::setInstance(Navigator *navigator) { g_installed = navigator; }

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    Navigator *nav = &instance();
    // Without C++ ownership the QML engine could delete the singleton it received, which
    // instance() still returns.
    QJSEngine::setObjectOwnership(nav, QJSEngine::CppOwnership);
    return nav;
}

#include "Navigator.moc"
