// What a 1 MB article costs: the size and nesting check and the layout (both
// on a pool thread), and one viewport of painting (on the interface thread).
//   build/tools/bench/vantelo_article_bench
#include "ArticleHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
// A tutorial-like section: headings, paragraphs, bold text, a link, lists, an image.
QString section(int n)
{
    return QStringLiteral("<h2>第 %1 节：设置提前提醒</h2>"
                          "<p>在事件表单的<strong>提醒配置</strong>中点击“添加提醒”。每条提醒可以单独设置提前天数、提醒时间和渠道，"
                          "一个事件可以添加多条提醒，比如提前 7 天提醒准备礼物，当天再提醒一次。详见<a href=\"#vip\">会员服务说明</a>。</p>"
                          "<ul><li><strong>提前天数</strong>：0 天表示当天提醒</li><li><strong>提醒时间</strong>：24 小时制，例如 09:00</li>"
                          "<li><strong>提醒渠道</strong>：短信、电话、公众号、邮箱，可多选</li></ul>"
                          "<img src=\"/static/articles/reminder-rules.png\" width=\"300\">"
                          "<ol><li>选择事件分类</li><li>输入事件标题</li><li>选择阳历或农历</li></ol>"
                          "<h3>小提示</h3><p>农历小月只有 29 天。如果生日在三十，遇到小月时会在当月最后一天提醒你。</p>")
        .arg(n);
}

const QString &article1MB()
{
    static const QString html = [] {
        QString s;
        for (int n = 1; s.toUtf8().size() < 1024 * 1024; ++n)
            s += section(n);
        return s;
    }();
    return html;
}

constexpr qreal kWidth = 326; // the card's inner width in a 390-wide window

void BM_LayoutArticle1MB(benchmark::State &state)
{
    for (auto _ : state) {
        auto doc = ArticleHtml::layout(article1MB(), kWidth);
        benchmark::DoNotOptimize(doc.get());
    }
    state.counters["bytes"] = double(article1MB().toUtf8().size());
}
BENCHMARK(BM_LayoutArticle1MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefusalCheck1MB(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ArticleHtml::refusalOf(article1MB()));
}
BENCHMARK(BM_RefusalCheck1MB)->Unit(benchmark::kMillisecond);

// One frame of scrolling: an 844-high viewport somewhere in the middle of the article.
void BM_PaintViewportOf1MB(benchmark::State &state)
{
    const auto doc = ArticleHtml::layout(article1MB(), kWidth);
    const qreal height = doc->documentLayout()->documentSize().height();
    QImage target(int(kWidth), 844, QImage::Format_ARGB32_Premultiplied);
    qreal y = height / 2;
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter p(&target);
        p.translate(0, -y);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, y, kWidth, 844);
        doc->documentLayout()->draw(&p, context);
        y += 37; // a different slice each frame
    }
    state.counters["docHeight"] = height;
}
BENCHMARK(BM_PaintViewportOf1MB)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
