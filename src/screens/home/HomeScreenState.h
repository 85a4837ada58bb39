#pragma once

#include <QObject>
#include <QQmlEngine>

// The four tabs: only the selected page exists; every tap on "我的" builds a
// new profile page (profileGeneration changes).
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int profileGeneration READ profileGeneration NOTIFY profileGenerationChanged)
public:
    using QObject::QObject;

    int selectedIndex() const { return m_selectedIndex; }
    int profileGeneration() const { return m_profileGeneration; }

    Q_INVOKABLE void onItemTapped(int index);

signals:
    void selectedIndexChanged();
    void profileGenerationChanged();

private:
    int m_selectedIndex = 0;
    int m_profileGeneration = 0;
};
