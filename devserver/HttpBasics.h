#pragma once

// What the HTTP layer writes and reads on its own: its plain answers, and the
// checks and decoding of a request before a handler sees it.

#include "HttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <string_view>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace devhttp {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Answer = http::response<http::string_body>;

QString plainMessage(int status);
Answer answerOf(int status, const Json &body, bool close);
Answer refusal(int status);

int statusOf(const beast::error_code &ec);
bool badHeadBytes(std::string_view head, size_t &from);
bool foldedLine(std::string_view head);
int codingRefusal(const http::request_parser<http::string_body>::value_type &request);
QString decoded(std::string_view text, bool plusIsBlank);
QMultiMap<QString, QString> queryOf(std::string_view query);
} // namespace devhttp
