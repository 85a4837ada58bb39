#include "HttpBasics.h"

namespace devhttp {
namespace {
std::string jsonBody(const Json &body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }
} // namespace

QString plainMessage(int status)
{
    switch (status) {
    case 404: return QStringLiteral("接口不存在");
    case 408: return QStringLiteral("请求超时");
    case 413: return QStringLiteral("请求过大");
    case 411: return QStringLiteral("请求须带 Content-Length");
    case 415: return QStringLiteral("不支持压缩的请求体");
    case 431: return QStringLiteral("请求头过大");
    case 503: return QStringLiteral("服务繁忙，请稍后再试");
    default: return status >= 500 ? QStringLiteral("服务器内部错误") : QStringLiteral("请求格式错误");
    }
}

Answer answerOf(int status, const Json &body, bool close)
{
    Answer a;
    a.version(11);
    a.result(unsigned(status));
    a.set(http::field::content_type, "application/json; charset=utf-8");
    a.keep_alive(!close);
    a.body() = jsonBody(body);
    a.prepare_payload();
    return a;
}

// An answer of the connection layer itself; it always ends the connection.
Answer refusal(int status) { return answerOf(status, Json{{"message", ss(plainMessage(status))}}, true); }

int statusOf(const beast::error_code &ec)
{
    if (ec == http::error::header_limit)
        return 431;
    if (ec == http::error::body_limit)
        return 413;
    return 400;
}

// Beast's parser reads a head only once its blank line has arrived, and then
// refuses a bare CR or LF or a NUL in it; a head whose end is still to come is
// checked here, so such a client is refused at once instead of holding the
// connection. `from` is where the last look stopped; a CR at the end waits.
bool badHeadBytes(std::string_view head, size_t &from)
{
    for (; from < head.size(); ++from) {
        const char c = head[from];
        if (c == '\0' || (c == '\n' && (from == 0 || head[from - 1] != '\r')))
            return true;
        if (c == '\r') {
            if (from + 1 == head.size())
                return false;
            if (head[from + 1] != '\n')
                return true;
        }
    }
    return false;
}

// Beast joins folded header lines (obs-fold); another reader might not, so a
// head that has one is refused.
bool foldedLine(std::string_view head)
{
    for (size_t at = head.find("\r\n"); at != std::string_view::npos && at + 2 < head.size(); at = head.find("\r\n", at + 2)) {
        if (head[at + 2] == ' ' || head[at + 2] == '\t')
            return true;
    }
    return false;
}

// A refusal for what the head asks of the body: a transfer coding (a chunked
// body could grow past the limit as it is read) or any content coding but
// identity, wherever it appears (the service never inflates a body).
int codingRefusal(const http::request_parser<http::string_body>::value_type &request)
{
    for (const auto &field : request) {
        if (field.name() == http::field::transfer_encoding)
            return 411;
        if (field.name() != http::field::content_encoding)
            continue;
        std::string_view list = field.value();
        bool identity = false;
        while (!list.empty()) {
            const size_t comma = list.find(',');
            std::string_view coding = list.substr(0, comma);
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
                coding.remove_prefix(1);
            while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
                coding.remove_suffix(1);
            if (coding.empty())
                continue;
            if (!beast::iequals(coding, "identity"))
                return 415;
            identity = true;
        }
        if (!identity)
            return 415;
    }
    return 0;
}

QString decoded(std::string_view text, bool plusIsBlank)
{
    QByteArray bytes(text.data(), qsizetype(text.size()));
    if (plusIsBlank)
        bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QMultiMap<QString, QString> queryOf(std::string_view query)
{
    QMultiMap<QString, QString> out;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const size_t eq = pair.find('=');
        out.insert(decoded(pair.substr(0, eq), true), eq == std::string_view::npos ? QString() : decoded(pair.substr(eq + 1), true));
    }
    return out;
}
} // namespace devhttp
