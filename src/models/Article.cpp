#include "Article.h"

#include "Error.h"
#include "JsonRead.h"
#include "Logging.h"

using namespace jsonread;

ArticleSummary ArticleSummary::fromJson(const Json &json)
{
    // Loosely, one key at a time: a value of the wrong type counts as absent,
    // so one odd record never takes the others' list away.
    requireObject(json, "article");
    const Json *id = field(json, "id");
    const Json *title = field(json, "title");
    const Json *desc = field(json, "desc");
    ArticleSummary a;
    if (id && isInt64(*id))
        a.id = id->get<qint64>();
    if (title && title->is_string())
        a.title = qs(title->get<std::string>());
    if (desc && desc->is_string())
        a.desc = qs(desc->get<std::string>());
    return a;
}

ArticlePage ArticlePage::fromJson(const Json &data)
{
    requireObject(data, "data");
    ArticlePage page;
    if (const Json *list = field(data, "list")) {
        if (!list->is_array())
            throw typeError(QStringLiteral("type '%1' is not a subtype of type 'List<dynamic>?' of \"list\"").arg(typeName(*list)));
        page.list.reserve(list->size());
        for (const Json &item : *list) {
            // A record that is no object at all has nothing to show.
            if (item.is_object())
                page.list.push_back(ArticleSummary::fromJson(item));
            else
                qCDebug(lcApi).noquote() << "跳过无法读取的文章记录: " + typeName(item);
        }
    }
    page.total = optInt(data, "total");
    return page;
}

std::optional<QString> articleContent(const Json &record)
{
    return optString(record, "content");
}
