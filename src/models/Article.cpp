#include "Article.h"

#include "Error.h"
#include "JsonRead.h"

using namespace jsonread;

ArticleSummary ArticleSummary::fromJson(const Json &json)
{
    requireObject(json, "article");
    ArticleSummary a;
    a.id = optInt(json, "id");
    a.title = stringOr(json, "title");
    a.desc = optString(json, "desc");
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
        for (const Json &item : *list)
            page.list.push_back(ArticleSummary::fromJson(item));
    }
    page.total = optInt(data, "total");
    return page;
}

std::optional<QString> articleContent(const Json &record)
{
    return optString(record, "content");
}
