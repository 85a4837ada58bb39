#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Clipboard {

QCoro::Task<> setText(QString text)
{
    // Qt's clipboard takes the text at once on every platform the app runs on.
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    co_return;
}

QString text()
{
    auto *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace Clipboard
