#pragma once

#include <QString>

#include <vector>

// The content host's articles: category 1 about us, 2 tutorials, 3 news.
struct Article
{
    int id;
    int category;
    QString title;
    QString desc;
    QString content; // HTML
};
const std::vector<Article> &articles();
