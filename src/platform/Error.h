#pragma once

#include <QString>

#include <exception>
#include <memory>

// The one error type of the app. Errors propagate as C++ exceptions through
// co_await. Screens show textForm() with every "Exception: " removed.
class Error : public std::exception
{
public:
    enum class Kind {
        App,       // raised by the app itself: "Exception: " + message
        Transport, // no connection could be made, or the connection broke
        Timeout,   // a time-out of the whole request ran out
        Format,    // a body or text that is not what it must be (JSON, date)
        Type,      // a value of the wrong type in otherwise valid data
        Other,     // any other failure of the HTTP client or the store
    };

    Error(Kind kind, QString message, QString url = {}, std::shared_ptr<const Error> cause = {});

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // Transport failures carry the address they were sending to.
    const QString &url() const { return m_url; }
    const Error *cause() const { return m_cause.get(); }

    // "Exception: msg" for the app's own errors; a readable description for the others.
    QString textForm() const;
    // A short name of the kind, for log lines such as "异常类型: ".
    QString kindName() const;
    // Everything but a type error belongs to the exception family; wrappers
    // that re-raise "exceptions unchanged" turn type errors into their own message.
    bool isExceptionFamily() const { return m_kind != Kind::Type; }
    // True when this error or one of its causes is a transport failure.
    bool isConnectionFailure() const;
    // True when the network is to blame: a transport failure or a time-out,
    // here or in a cause. Answers (4xx, 5xx, malformed bodies) never are.
    bool isNetworkFailure() const;

    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QString m_url;
    std::shared_ptr<const Error> m_cause;
    QByteArray m_what;
};

// The app's own error: its text form is "Exception: " + message.
Error appError(const QString &message);
// prefix + the inner error's text form, keeping the inner error as the cause.
Error wrapError(const QString &prefix, const Error &inner);
Error typeError(const QString &message);
Error formatError(const QString &message);

// Turns whatever was thrown into an Error (a foreign exception becomes Kind::Other).
Error toError(std::exception_ptr ex);

// The text a screen shows: the text form with every "Exception: " removed.
QString displayText(const QString &textForm);
// What a screen says of a failure: for a failure of the network, the
// wrappers' prefixes followed by "网络不可用，请稍后重试" ("更新资料失败: 网络不可用，请稍后重试")
// instead of the transport's own description (never an address or an error
// class: the log keeps those); the display text otherwise.
QString writeFailureText(const Error &e);
inline QString displayText(const Error &e) { return writeFailureText(e); }
// The text form as a screen that shows it whole may show it: a failure of
// the network reads as writeFailureText().
QString userTextForm(const Error &e);
