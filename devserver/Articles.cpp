#include "Articles.h"

const std::vector<Article> &articles()
{
    static const std::vector<Article> all = [] {
        std::vector<Article> list;
        list.push_back({1, 1, QStringLiteral("关于 Vantelo"), QStringLiteral("版本 1.0.3"),
                        QStringLiteral("<h2>关于 Vantelo</h2><p>Vantelo 帮你记住生命中每一个重要的日子。</p>")});
        list.push_back({2, 1, QStringLiteral("联系我们"), QString(), QStringLiteral("<p>意见和建议请在“我要反馈”中提交。</p>")});
        for (int i = 1; i <= 12; ++i) {
            list.push_back({100 + i, 2, QStringLiteral("使用教程 %1").arg(i), QStringLiteral("第 %1 课：从添加第一个事件开始").arg(i),
                            QStringLiteral("<h1>教程 %1</h1><p>点击首页右下角的 <strong>+</strong> 添加事件。</p>"
                                           "<ul><li>选择阳历或农历</li><li>设置重复</li><li>添加提醒</li></ul>").arg(i)});
        }
        for (int i = 1; i <= 5; ++i) {
            list.push_back({200 + i, 3, QStringLiteral("产品动态 %1").arg(i), QStringLiteral("新功能上线"),
                            QStringLiteral("<h3>更新说明</h3><p>本次更新改进了提醒的准确性。<a href=\"#\">了解更多</a></p>")});
        }
        return list;
    }();
    return all;
}
