#include "BodyJson.h"

namespace {
// Counts without building: refuses as soon as a limit is passed, so a body of
// 100 000 nested arrays costs a scan, not a tree.
class Bounds : public nlohmann::json_sax<In>
{
public:
    explicit Bounds(BodyLimits limits)
        : m_limits(limits)
    {
    }
    bool tooDeep = false, tooMany = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool string(string_t &) override { return value(); }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t &) override { return value(); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    bool value()
    {
        tooMany = ++m_values > m_limits.maxValues;
        return !tooMany;
    }
    bool open()
    {
        tooDeep = ++m_depth > m_limits.maxDepth;
        return !tooDeep && value();
    }
    bool close()
    {
        --m_depth;
        return true;
    }
    BodyLimits m_limits;
    int m_depth = 0;
    int m_values = 0;
};
} // namespace

std::variant<In, QString> parseBodyObject(const QByteArray &bytes, BodyLimits limits)
{
    const std::string text = bytes.toStdString();
    Bounds bounds(limits);
    if (!In::sax_parse(text, &bounds)) {
        if (bounds.tooDeep)
            return QStringLiteral("请求数据嵌套过深");
        if (bounds.tooMany)
            return QStringLiteral("请求数据过多");
        return QStringLiteral("请求格式错误");
    }
    In parsed = In::parse(text, nullptr, false);
    if (!parsed.is_object())
        return QStringLiteral("请求格式错误");
    return parsed;
}

namespace body {
Field<QString> text(const In &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_string())
        return {Kind::WrongType, {}};
    return {Kind::Ok, QString::fromStdString(it->get<std::string>())};
}

Field<qint64> integer(const In &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (it->is_number_integer()) {
        // An unsigned value above the signed range is no integer of ours.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return {Kind::WrongType, 0};
        return {Kind::Ok, it->get<qint64>()};
    }
    return {Kind::WrongType, 0};
}

Field<bool> flag(const In &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_boolean())
        return {Kind::WrongType, false};
    return {Kind::Ok, it->get<bool>()};
}

QString textOr(const In &obj, const char *key, const QString &fallback)
{
    const auto f = text(obj, key);
    return f.ok() ? f.value : fallback;
}
} // namespace body
