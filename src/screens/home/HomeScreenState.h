#pragma once

#include <QObject>
#include <QQmlEngine>

// The four tabs. Only the selected tab's page exists; the view builds it anew
// each time pageKey changes: on a switch to another tab and on every tap on
// "我的" (the profile reloads each time). A tap on the selected tab keeps its page.
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY pageChanged)
    Q_PROPERTY(int pageKey READ pageKey NOTIFY pageChanged)
public:
    static constexpr int kProfileTab = 3;

    using QObject::QObject;

    int selectedIndex() const { return m_selectedIndex; }
    int pageKey() const { return m_pageKey; }

    Q_INVOKABLE void onItemTapped(int index);

signals:
    // One signal for both values: the view builds exactly one page per change.
    void pageChanged();

private:
    int m_selectedIndex = 0;
    int m_pageKey = 0;
};
