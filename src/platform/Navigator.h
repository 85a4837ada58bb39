#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <memory>
#include <vector>

// The root navigation stack, reachable from code without a screen.
// C++ keeps the stack's model; the root StackView in Main.qml follows its
// signals. Every screen closes through pop() so that both stay in step.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
public:
    // No default argument: QML must take the app's instance from create(), not build its own.
    explicit Navigator(QObject *parent);
    ~Navigator() override;

    // Pushes a route and completes with the value it closes with (invalid when none).
    QCoro::Task<QVariant> push(QString route, QVariantMap props = {});
    // Pushes without waiting for a result.
    Q_INVOKABLE void open(const QString &route, const QVariantMap &props = {});
    Q_INVOKABLE void pop(const QVariant &result = {});
    Q_INVOKABLE void replace(const QString &route, const QVariantMap &props = {});
    Q_INVOKABLE void pushNamedAndRemoveAll(const QString &route);

    // The root view calls attach() once its stack exists.
    Q_INVOKABLE void attach() { m_attached = true; }
    Q_INVOKABLE void detach() { m_attached = false; }
    bool hasStack() const { return m_attached; }

    int depth() const { return int(m_entries.size()); }
    QStringList routes() const;
    QVariantMap topProps() const;

    static Navigator &instance();
    static void setInstance(Navigator *navigator);
    static Navigator *create(QQmlEngine *, QJSEngine *);

signals:
    void pushed(const QString &route, const QVariantMap &props);
    void popped();
    void replaced(const QString &route, const QVariantMap &props);
    void reset(const QString &route);
    void depthChanged();

private:
    class Completion;
    struct Entry
    {
        QString route;
        QVariantMap props;
        std::shared_ptr<Completion> completion;
    };
    static void finish(Entry &entry, const QVariant &result);

    std::vector<Entry> m_entries;
    bool m_attached = false;
};
