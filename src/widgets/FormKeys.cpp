/*
 * Picks the field that Enter moves to: next walks the focus chain from the field to the first
 * editable text item and takes it only when it lies later in the item tree, so the chain never
 * wraps back to the top.
 */
#include "FormKeys.h"

#include <QQuickItem>

#include <vector>

bool FormKeys::isEditableText(const QQuickItem *item)
{
    if (!item || !item->isEnabled() || !item->isVisible())
        return false;
    // TextField and TextArea of Qt Quick Controls derive from these.
    if (!item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit"))
        return false;
    // An item without a readOnly property reads false here and counts as editable.
    return !item->property("readOnly").toBool();
}

namespace {
std::vector<const QQuickItem *> pathFromRoot(const QQuickItem *item)
{
    std::vector<const QQuickItem *> path;
    for (; item; item = item->parentItem())
        path.insert(path.begin(), item);
    return path;
}
} // namespace

bool FormKeys::comesBefore(const QQuickItem *a, const QQuickItem *b)
{
    const auto pa = pathFromRoot(a);
    const auto pb = pathFromRoot(b);
    size_t i = 0;
    while (i < pa.size() && i < pb.size() && pa[i] == pb[i])
        ++i;
    if (i == pa.size() || i == pb.size())
        return pa.size() < pb.size(); // an ancestor comes before what it holds
    if (i == 0)
        return false; // different windows
    // With a under r, f, x and b under r, f, y, the shared part ends at f, and x and y are
    // compared by their order among f's children.
    const QList<QQuickItem *> siblings = pa[i - 1]->childItems();
    return siblings.indexOf(const_cast<QQuickItem *>(pa[i])) < siblings.indexOf(const_cast<QQuickItem *>(pb[i]));
}

QQuickItem *FormKeys::nextTextField(QQuickItem *from)
{
    if (!from)
        return nullptr;
    // The chain is a ring over the whole window; go round it at most once.
    QQuickItem *item = from;
    for (int step = 0; step < 1000; ++step) {
        item = item->nextItemInFocusChain(true);
        if (!item || item == from)
            return nullptr;
        if (isEditableText(item))
            return comesBefore(from, item) ? item : nullptr;
    }
    return nullptr;
}

void FormKeys::next(QQuickItem *field, QObject *event) const
{
    if (!event)
        return;
    const auto modifiers = Qt::KeyboardModifiers(event->property("modifiers").toInt());
    // Ctrl+Enter is left unaccepted so that the form gets it; plain Enter is accepted even when no
    // field follows, so in the last field it does nothing.
    if (modifiers & Qt::ControlModifier) {
        event->setProperty("accepted", false);
        return;
    }
    event->setProperty("accepted", true);
    if (QQuickItem *following = nextTextField(field))
        following->forceActiveFocus(Qt::TabFocusReason);
}
