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

bool Error::isNetworkFailure() const
{
    for (const Error *e = this; e; e = e->cause()) {
        if (e->kind() == Kind::Transport || e->kind() == Kind::Timeout)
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

namespace {
// The library's own texts quote the input where they stopped ("last read:
// '…'"), and an answer may carry a token: describe the failure without them.
QString describeJsonFailure(const nlohmann::json::exception &e)
{
    if (const auto *parse = dynamic_cast<const nlohmann::json::parse_error *>(&e))
        return QStringLiteral("Invalid JSON (at byte %1)").arg(parse->byte);
    if (dynamic_cast<const nlohmann::json::out_of_range *>(&e))
        return QStringLiteral("Number out of range in JSON");
    if (dynamic_cast<const nlohmann::json::type_error *>(&e))
        return QStringLiteral("Value of the wrong type in JSON");
    return QStringLiteral("Invalid JSON");
}

// The deepest nesting an answer may have. Copying, printing and comparing
// values recurse once per level, so a deeper body could exhaust the stack.
constexpr int kMaxJsonDepth = 64;

// True when the containers of a (well-formed) JSON text nest deeper than the
// limit. Brackets inside strings do not count; malformed text is left to the
// parser to refuse.
bool nestsTooDeep(const std::string &text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
} // namespace

Error toError(std::exception_ptr ex)
{
    try {
        std::rethrow_exception(ex);
    } catch (const Error &e) {
        return e;
    } catch (const nlohmann::json::type_error &e) {
        return typeError(describeJsonFailure(e));
    } catch (const nlohmann::json::exception &e) {
        return formatError(describeJsonFailure(e));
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

QString userTextForm(const Error &e)
{
    return e.isNetworkFailure() ? writeFailureText(e) : e.textForm();
}

QString writeFailureText(const Error &e)
{
    if (!e.isNetworkFailure())
        return displayText(e.textForm());
    // The wrappers' own words stay ("更新资料失败: "); the network's description gives way.
    QString prefix;
    for (const Error *at = &e; at->kind() == Error::Kind::App && at->cause()
         && at->message().endsWith(at->cause()->textForm());
         at = at->cause())
        prefix += at->message().chopped(at->cause()->textForm().size());
    return prefix + QStringLiteral("网络不可用，请稍后重试");
}

Json parseJson(const QString &text)
{
    const std::string utf8 = text.toStdString();
    if (nestsTooDeep(utf8))
        throw formatError(QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth));
    try {
        return Json::parse(utf8);
    } catch (const nlohmann::json::exception &e) {
        // Every failure of the reader, a number out of range included, is malformed data.
        throw formatError(describeJsonFailure(e));
    }
}
