#pragma once

#include <QCoroTask>
#include <QString>

// The system clipboard.
namespace Clipboard {
// Completes once the text is on the clipboard.
QCoro::Task<> setText(QString text);
QString text();
} // namespace Clipboard
