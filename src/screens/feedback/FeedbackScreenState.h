#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

// The feedback form: a kind, the text (5 to 500 characters), an optional
// contact, and its submission.
class FeedbackScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList types READ types CONSTANT)
    Q_PROPERTY(QString selectedType READ selectedType WRITE setSelectedType NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY changed)
    Q_PROPERTY(int contentLength READ contentLength NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(bool counterWarning READ counterWarning NOTIFY changed)
    // The content check's message under the field; empty when it passed or has not run.
    Q_PROPERTY(QString contentError READ contentError NOTIFY changed)
    Q_PROPERTY(int maxContentLength READ maxContentLength CONSTANT)
public:
    static constexpr int kMaxContentLength = 500;
    static constexpr int kWarnFrom = 450;

    explicit FeedbackScreenState(QObject *parent = nullptr);

    // {key, label, icon, color} in display order.
    static QVariantList types();
    QString selectedType() const { return m_selectedType; }
    void setSelectedType(const QString &key);
    bool submitting() const { return m_submitting; }
    QString content() const { return m_content; }
    // Text beyond 500 characters is not taken.
    void setContent(const QString &text);
    // The part of a text the form keeps: at most 500 UTF-16 units, never half a character.
    static QString takenContent(const QString &text);
    QString contact() const { return m_contact; }
    void setContact(const QString &text);
    int contentLength() const { return int(m_content.size()); }
    QString counterText() const { return QStringLiteral("%1 / %2").arg(contentLength()).arg(kMaxContentLength); }
    bool counterWarning() const { return contentLength() >= kWarnFrom; }
    QString contentError() const { return m_contentError; }
    int maxContentLength() const { return kMaxContentLength; }

    // The content check: its message, or none when the text passes.
    static std::optional<QString> validateContent(const QString &text);

    Q_INVOKABLE void submit();

signals:
    void changed();
    // After a successful submission; the view empties its fields.
    void fieldsCleared();

private:
    QString m_selectedType = QStringLiteral("suggestion");
    bool m_submitting = false;
    QString m_content;
    QString m_contact;
    QString m_contentError;
};
