#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <optional>

// Where the contacts of an import come from.
//
// One implementation per platform. A phone asks the system's contact picker
// and gets the picked contacts as vCard text; the desktop has no address book
// of its own, so there the user chooses a .vcf file (the same file sheet as
// the calendar export) and this picker is not offered. The phone
// implementations are described in docs/phones.md.
class ContactPicker
{
public:
    virtual ~ContactPicker() = default;
    // True where the system's contact picker is offered instead of a file.
    virtual bool available() const = 0;
    // The contacts the user picked, as vCard text; none when the user
    // cancelled; raises when the picker cannot be shown (no permission).
    virtual QCoro::Task<std::optional<QByteArray>> pick() = 0;

    // The platform's; replaceable in tests (nullptr: back to it).
    static ContactPicker &shared();
    static void setShared(ContactPicker *picker);
};

// The desktop reads a chosen file; there is no picker.
class DesktopContactPicker : public ContactPicker
{
public:
    bool available() const override { return false; }
    QCoro::Task<std::optional<QByteArray>> pick() override;
};
