#pragma once

#include "Json.h"

#include <QString>

#include <optional>
#include <vector>

// An article as the content host lists it. Read loosely: a missing value, or
// one of the wrong type, gives the default.
struct ArticleSummary
{
    std::optional<qint64> id; // an entry without one (or with a text) is shown but opens nothing
    QString title;            // empty when absent
    std::optional<QString> desc;

    static ArticleSummary fromJson(const Json &json);
};

// The "data" of one page of an article list.
struct ArticlePage
{
    std::vector<ArticleSummary> list; // empty when "list" is absent
    std::optional<qint64> total;      // pages in all, when the host says

    static ArticlePage fromJson(const Json &data);
};

// The "content" (HTML) of an article record; absent when the record has none.
std::optional<QString> articleContent(const Json &record);
