#pragma once

#include <QObject>
#include <QQmlEngine>

class QQuickItem;

// Enter in a one-line field of a form with several fields moves on to the
// next text field, as a phone keyboard's "next" key does, past the buttons,
// switches and pickers between; in the last field it does nothing (the
// chain would wrap round to the top, or leave the form for the tab bar). The
// form is sent only by its button, or Ctrl+Enter, which the form takes.
class FormKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit FormKeys(QObject *parent = nullptr) : QObject(parent) {}

    // From a field's Keys.onReturnPressed: `event` is the QML key event.
    Q_INVOKABLE void next(QQuickItem *field, QObject *event) const;

    // The next editable text field after `from` that comes later in the
    // window, or null.
    static QQuickItem *nextTextField(QQuickItem *from);
    static bool isEditableText(const QQuickItem *item);
    // True when `a` comes before `b` in the item tree's drawing order.
    static bool comesBefore(const QQuickItem *a, const QQuickItem *b);
};
