#pragma once

#include "Json.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

// The agreement dialog of the login and registration screens, also the
// profile's privacy dialog: loads its document when it is opened and tells
// the view which body to show.
class TermsDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    enum Status { Idle, Loading, Failed, Empty, Loaded };
    Q_ENUM(Status)

    using QObject::QObject;

    QString title() const { return m_title; }
    Status status() const { return m_status; }
    QString content() const { return m_content; }
    QString errorText() const { return m_errorText; }

    // Starts loading the document of the title ("用户协议" or "隐私政策").
    Q_INVOKABLE void open(const QString &title);
    // The profile's privacy policy: a failure shows no error detail.
    Q_INVOKABLE void openPrivacyPolicy();

signals:
    void changed();

private:
    void load(QCoro::Task<Json> fetch, bool withErrorDetail);

    QString m_title;
    Status m_status = Idle;
    QString m_content;
    QString m_errorText;
    int m_generation = 0;
};
