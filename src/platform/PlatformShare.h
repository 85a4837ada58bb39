#pragma once

#include <QCoroTask>
#include <QString>

// Where a file the app makes for the user goes (the calendar export).
//
// One implementation per platform. The desktop saves: the user names the
// file in the app's file sheet first and the app writes it there. A phone
// shares: the app writes the file into its cache and share() hands it to the
// system's share sheet, from which the user picks the calendar or another
// app. The phone implementations are described in docs/export.md.
class PlatformShare
{
public:
    virtual ~PlatformShare() = default;
    // True where the user chooses the file before it is written.
    virtual bool savesToChosenFile() const = 0;
    // Hands a finished file to the platform; raises when it cannot.
    virtual QCoro::Task<> share(QString path, QString mimeType) = 0;

    // The platform's; replaceable in tests (nullptr: back to it).
    static PlatformShare &shared();
    static void setShared(PlatformShare *share);
};

// The desktop writes where the user chose; there is no share sheet.
class DesktopShare : public PlatformShare
{
public:
    bool savesToChosenFile() const override { return true; }
    QCoro::Task<> share(QString path, QString mimeType) override;
};
