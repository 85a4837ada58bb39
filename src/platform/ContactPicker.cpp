/*
 * Returns the installed picker, or else a static desktop picker whose pick always raises an app
 * error.
 */
#include "ContactPicker.h"

#include "Error.h"

namespace {
ContactPicker *g_installed = nullptr;
}

QCoro::Task<std::optional<QByteArray>> DesktopContactPicker::pick()
{
    // The co_return below only makes this a coroutine, so the throw surfaces when the task is
    // awaited.
    throw appError(QStringLiteral("此设备没有通讯录，请选择 .vcf 文件"));
    co_return std::nullopt;
}

ContactPicker &ContactPicker::shared()
{
    if (g_installed)
        return *g_installed;
    static DesktopContactPicker desktop;
    return desktop;
}

void ContactPicker::setShared(ContactPicker *picker) { g_installed = picker; }
