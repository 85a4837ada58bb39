// Payment operations of the API client: products, orders and their state.
// Order strings and QR payloads are never logged.
#include "ApiService.h"

#include "Error.h"
#include "JsonRead.h"
#include "Logging.h"

#include <QUrl>

namespace {
// The answer of an order operation: an object, unless it refuses.
Json orderAnswer(const HttpResponse &response, const QString &refusal)
{
    // Accepts only an object. A "success" member that is the boolean false raises the answer's
    // "message", or the operation's refusal text when there is none. A missing or non-boolean
    // "success", such as the string "false", counts as accepted and the object is returned.
    Json data = ApiService::handleResponse(response);
    if (!data.is_object())
        throw appError(QStringLiteral("服务器响应格式错误"));
    const auto success = data.find("success");
    if (success != data.end() && success->is_boolean() && !success->get<bool>()) {
        const Json *message = jsonread::field(data, "message");
        throw appError(message ? jsonread::display(*message) : refusal);
    }
    return data;
}

// Shared by the app and QR order calls, which differ only in path. The product id is the whole
// body, and the POST goes through the retry step.
QCoro::Task<Json> createOrder(QString path, QString productId)
{
    const HttpResponse response = co_await ApiService::makeRequest(
        {QStringLiteral("POST"), ApiService::baseUrl() + path, {}, jsonText(Json{{"productId", ss(productId)}}), std::nullopt});
    co_return orderAnswer(response, QStringLiteral("下单失败"));
}
} // namespace

// Has no catch of its own, so raised errors reach the caller unwrapped. A 2xx answer that is not a
// list is logged with its JSON type and kept as an empty product list.
QCoro::Task<Fetched<std::vector<Json>>> ApiService::getAlipayProducts()
{
    const QString url = baseUrl() + QStringLiteral("/api/alipay/products");
    co_return co_await ReadCache::instance().read<std::vector<Json>>(
        CacheKey::products(), [url] { return makeRequest({QStringLiteral("GET"), url, {}, std::nullopt, std::nullopt}); },
        [](const HttpResponse &response) {
            const Json data = handleResponse(response);
            std::vector<Json> products;
            if (data.is_array()) {
                for (const Json &item : data)
                    products.push_back(item);
            } else {
                qCDebug(lcApi).noquote() << "商品列表不是数组，按空列表处理: " + jsonread::typeName(data);
            }
            return products;
        });
}

QCoro::Task<Json> ApiService::createAlipayAppOrder(QString productId)
{
    return createOrder(QStringLiteral("/api/alipay/order/app-create"), productId);
}

QCoro::Task<Json> ApiService::createAlipayQrOrder(QString productId)
{
    return createOrder(QStringLiteral("/api/alipay/order/qr-create"), productId);
}

QCoro::Task<Json> ApiService::queryAlipayOrder(QString orderNo)
{
    // Encoded as a URI component: only A-Z a-z 0-9 - _ . ! ~ * ' ( ) stay as they are.
    const QString url = baseUrl() + QStringLiteral("/api/alipay/order/status?orderNo=")
                        + QString::fromLatin1(QUrl::toPercentEncoding(orderNo, "!*'()"));
    // Sent through the retry step and read with the same success/message rule as order creation.
    const HttpResponse response = co_await makeRequest({QStringLiteral("GET"), url, {}, std::nullopt, std::nullopt});
    co_return orderAnswer(response, QStringLiteral("订单查询失败"));
}
