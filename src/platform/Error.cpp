#include "Error.h"

#include "Json.h"

Error::Error(Kind kind, QString message, QString url, std::shared_ptr<const Error> cause)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_url(std::move(url))
    , m_cause(std::move(cause))
{
    m_what = textForm().toUtf8();
}

QString Error::textForm() const
{
    switch (m_kind) {
    case Kind::App:
        return QStringLiteral("Exception: ") + m_message;
    case Kind::Transport:
        return QStringLiteral("ClientException: %1, uri=%2").arg(m_message, m_url);
    case Kind::Timeout:
        return QStringLiteral("TimeoutException: ") + m_message;
    case Kind::Format:
        return QStringLiteral("FormatException: ") + m_message;
    case Kind::Type:
        return QStringLiteral("TypeError: ") + m_message;
    case Kind::Other:
        return m_message;
    }
    return m_message;
}

QString Error::kindName() const
{
    switch (m_kind) {
    case Kind::App: return QStringLiteral("Exception");
    case Kind::Transport: return QStringLiteral("ClientException");
    case Kind::Timeout: return QStringLiteral("TimeoutException");
    case Kind::Format: return QStringLiteral("FormatException");
    case Kind::Type: return QStringLiteral("TypeError");
    case Kind::Other: return QStringLiteral("Error");
    }
    return {};
}

bool Error::isConnectionFailure() const
{
    for (const Error *e = this; e; e = e->cause()) {
        if (e->kind() == Kind::Transport)
            return true;
    }
    return false;
}

Error appError(const QString &message) { return Error(Error::Kind::App, message); }

Error wrapError(const QString &prefix, const Error &inner)
{
    return Error(Error::Kind::App, prefix + inner.textForm(), {}, std::make_shared<const Error>(inner));
}

Error typeError(const QString &message) { return Error(Error::Kind::Type, message); }
Error formatError(const QString &message) { return Error(Error::Kind::Format, message); }

Error toError(std::exception_ptr ex)
{
    try {
        std::rethrow_exception(ex);
    } catch (const Error &e) {
        return e;
    } catch (const nlohmann::json::type_error &e) {
        return typeError(QString::fromUtf8(e.what()));
    } catch (const nlohmann::json::exception &e) {
        return formatError(QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        return Error(Error::Kind::Other, QString::fromUtf8(e.what()));
    } catch (...) {
        return Error(Error::Kind::Other, QStringLiteral("unknown error"));
    }
}

QString displayText(const QString &textForm)
{
    QString text = textForm;
    return text.remove(QStringLiteral("Exception: "));
}

Json parseJson(const QString &text)
{
    try {
        return Json::parse(text.toStdString());
    } catch (const nlohmann::json::parse_error &e) {
        throw formatError(QString::fromUtf8(e.what()));
    }
}
