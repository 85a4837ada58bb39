/*
 * Supplies the fixed catalogue the content host serves, built once and returned by reference.
 * Categories follow the header: ids 1–3 are category 1, 101–106 are category 2 and 201–204 are
 * category 3. ContentRoutes pages through this vector by category in the order written here and
 * looks up single articles by id, so reordering entries reorders the list pages. The HTML bodies
 * use h1 to h3, paragraphs, ordered and unordered lists, strong, anchors and img tags, so the
 * renderer meets each of them.
 */
#include "Articles.h"

// Written like the real site's pages, so that the app's renderer meets headings,
// paragraphs, both kinds of lists, bold text, links and images.
const std::vector<Article> &articles()
{
    // Initialised on the first call under the language's thread-safe static rule and never
    // changed, so the pointers articleList keeps into it stay valid. Ids must be unique across all
    // categories, because articleInfo returns the first id match without looking at the category.
    // Every id stays within the 1,000,000 bound and every category within the 1000 bound that
    // ContentRoutes accepts. Links take three forms: a server path such as /api/index?id=2, which
    // the document route answers with the privacy text; a mailto link; and bare fragments such as
    // #faq.
    static const std::vector<Article> all = {
        // ---------------------------------------------------------------- about us
        {1, 1, QStringLiteral("关于 Vantelo"), QStringLiteral("记住每一个重要的日子"),
         QStringLiteral(
             "<h1>关于 Vantelo</h1>"
             "<p>Vantelo 是一款帮你记住<strong>生日、纪念日和生活中每一个重要日子</strong>的提醒服务。"
             "我们相信，被记住本身就是一种温暖。</p>"
             "<img src=\"/static/articles/about-banner.png\" alt=\"Vantelo 品牌图\" width=\"320\">"
             "<h2>我们能为你做什么</h2>"
             "<ul><li>同时支持<strong>阳历和农历</strong>，农历生日每年自动换算</li>"
             "<li>按天、周、月、年或自定义间隔重复</li>"
             "<li>短信、电话、邮箱和公众号多渠道提醒，提前几天都可以设置</li>"
             "<li>日历视图一眼看清本月的重要日子</li></ul>"
             "<h2>我们的承诺</h2>"
             "<p>你的数据只用于为你发送提醒。详见<a href=\"/api/index?id=2\">隐私政策</a>。</p>")},
        {2, 1, QStringLiteral("联系我们"), QStringLiteral("工作日 9:00–18:00 在线"),
         QStringLiteral(
             "<h2>联系我们</h2>"
             "<p>使用中遇到问题，或者有好的想法，欢迎告诉我们。</p>"
             "<ol><li>在 App 中打开<strong>我的 → 意见反馈</strong>，选择反馈类型并描述问题</li>"
             "<li>发送邮件至 <a href=\"mailto:support@vantelo.example\">support@vantelo.example</a></li>"
             "<li>关注公众号“Vantelo 提醒”，在对话框中留言</li></ol>"
             "<p>我们会在<strong>一个工作日内</strong>回复。</p>")},
        {3, 1, QStringLiteral("会员服务说明"), QStringLiteral("会员权益与短信、电话额度"),
         QStringLiteral(
             "<h2>会员服务说明</h2>"
             "<p>开通会员后可享受以下权益：</p>"
             "<ul><li>不限数量的事件和提醒规则</li><li>每月赠送短信提醒额度</li><li>优先体验新功能</li></ul>"
             "<h3>额度如何扣除</h3>"
             "<p>每发送一条短信提醒扣除 <strong>1 条</strong>短信额度；每次电话提醒按通话时长扣除分钟数，"
             "不足 1 分钟按 1 分钟计。额度用完后可在<strong>我的 → 充值</strong>中购买。</p>"
             "<p>充值和消费明细可在<a href=\"#records\">充值记录</a>和短信、电话记录中查看。</p>")},

        // ---------------------------------------------------------------- tutorials
        {101, 2, QStringLiteral("三分钟上手：添加第一个事件"), QStringLiteral("从标题、日期到提醒，一步步完成"),
         QStringLiteral(
             "<h1>添加第一个事件</h1>"
             "<p>在首页右下角点击 <strong>+</strong>，就能添加一个重要日子。</p>"
             "<img src=\"/static/articles/add-event.png\" alt=\"添加事件页面\" width=\"300\">"
             "<h2>填写步骤</h2>"
             "<ol><li>选择<strong>事件分类</strong>，比如“重要日子”或“社交/家庭”</li>"
             "<li>输入<strong>事件标题</strong>，例如“妈妈的生日”</li>"
             "<li>选择阳历或农历，再点日期选择具体的月和日；不知道年份可以选“不选年份”</li>"
             "<li>设置重复方式，生日一般选<strong>每年</strong></li>"
             "<li>点击“添加事件”保存</li></ol>"
             "<p>保存后事件会出现在首页列表里，并显示距离下一次还有多少天。</p>")},
        {102, 2, QStringLiteral("农历生日怎么设置"), QStringLiteral("每年自动换算成当年的阳历日期"),
         QStringLiteral(
             "<h1>农历生日怎么设置</h1>"
             "<p>很多长辈过<strong>农历生日</strong>，每年对应的阳历日期都不一样。Vantelo 会自动帮你换算。</p>"
             "<h2>设置方法</h2>"
             "<ul><li>在日期一栏点<strong>农历</strong></li>"
             "<li>选择农历的月和日，例如八月十五</li>"
             "<li>重复方式选<strong>每年</strong></li></ul>"
             "<h3>小提示</h3>"
             "<p>农历小月只有 29 天。如果生日在三十，遇到小月时会在<strong>当月最后一天</strong>提醒你。</p>")},
        {103, 2, QStringLiteral("设置提前提醒"), QStringLiteral("提前几天、几点、通过哪些渠道"),
         QStringLiteral(
             "<h1>设置提前提醒</h1>"
             "<p>在事件表单的<strong>提醒配置</strong>中点击“添加提醒”。每条提醒可以单独设置：</p>"
             "<ul><li><strong>提前天数</strong>：0 天表示当天提醒</li>"
             "<li><strong>提醒时间</strong>：24 小时制，例如 09:00</li>"
             "<li><strong>提醒渠道</strong>：短信、电话、公众号、邮箱，可多选</li></ul>"
             "<p>一个事件可以添加多条提醒，比如<strong>提前 7 天</strong>提醒准备礼物，<strong>当天</strong>再提醒一次。</p>"
             "<img src=\"/static/articles/reminder-rules.png\" alt=\"提醒配置示例\" width=\"300\">"
             "<p>短信和电话提醒会消耗额度，详见<a href=\"#vip\">会员服务说明</a>。</p>")},
        {104, 2, QStringLiteral("用自定义信息记下细节"), QStringLiteral("礼物、地点、联系人都可以记"),
         QStringLiteral(
             "<h2>用自定义信息记下细节</h2>"
             "<p>除了标题和描述，你还可以为事件添加任意多条<strong>自定义信息</strong>。</p>"
             "<ol><li>在表单中找到“自定义信息”，点击“添加信息”</li>"
             "<li>左边填名称（例如“礼物”），右边填内容（例如“围巾”）</li>"
             "<li>名称或内容为空的条目不会保存</li></ol>"
             "<p>在事件详情页<strong>点击任意一条信息</strong>即可复制内容。</p>")},
        {105, 2, QStringLiteral("看懂事件详情页"), QStringLiteral("已过天数、周数、月数和年数"),
         QStringLiteral(
             "<h2>看懂事件详情页</h2>"
             "<p>打开一个事件，可以看到它的日期、重复方式和下次提醒时间。</p>"
             "<h3>时间统计</h3>"
             "<ul><li>已经过去或还剩多少<strong>天</strong></li><li>折合多少<strong>周</strong>、<strong>月</strong></li>"
             "<li>整整多少<strong>年</strong></li></ul>"
             "<h3>通知记录</h3>"
             "<p>页面底部的<strong>事件通知记录</strong>列出每一次发送的提醒和结果，点“刷新”可以看到最新状态。</p>")},
        {106, 2, QStringLiteral("用日历查看本月安排"), QStringLiteral("有事件的日子会标出来"),
         QStringLiteral(
             "<h2>用日历查看本月安排</h2>"
             "<p>切换到底部的<strong>日历</strong>页，有事件的日期下方会显示标记。</p>"
             "<ol><li>左右切换月份，或点击年月选择其他年份</li>"
             "<li>点击某一天，下方列出当天的所有事件</li>"
             "<li>每天重复的事件默认不显示，可以在设置中打开</li></ol>"
             "<p>还有疑问？请看<a href=\"#faq\">常见问题</a>或在“意见反馈”中告诉我们。</p>")},

        // ---------------------------------------------------------------- news
        {201, 3, QStringLiteral("Vantelo 1.0.3 版本更新"), QStringLiteral("农历换算更准确，提醒更及时"),
         QStringLiteral(
             "<h1>1.0.3 版本更新</h1>"
             "<p>本次更新重点改进了提醒的准确性，建议所有用户升级。</p>"
             "<h2>更新内容</h2>"
             "<ul><li><strong>农历换算</strong>：更新 1900–2100 年农历数据，修正多个闰月年份</li>"
             "<li><strong>月末事件</strong>：每月 31 日的事件在小月改为当月最后一天提醒</li>"
             "<li><strong>停机补发</strong>：服务维护期间错过的提醒会在恢复后补发一次</li></ul>"
             "<img src=\"/static/articles/release-1.0.3.png\" alt=\"新版本截图\" width=\"300\">"
             "<p>完整说明见<a href=\"#changelog\">更新日志</a>。</p>")},
        {202, 3, QStringLiteral("中秋节提醒已就绪"), QStringLiteral("别忘了给家人打个电话"),
         QStringLiteral(
             "<h2>中秋节提醒已就绪</h2>"
             "<p>中秋将至。如果你已经添加了家人的农历生日或纪念日，Vantelo 会按时提醒。</p>"
             "<p>还没有添加？现在就试试<strong>电话提醒</strong>：到点时我们会给你打一个电话，不怕错过。</p>"
             "<ol><li>打开事件，点击编辑</li><li>添加提醒，渠道选“电话”</li><li>保存</li></ol>")},
        {203, 3, QStringLiteral("短信通道维护通知"), QStringLiteral("维护期间提醒将在恢复后补发"),
         QStringLiteral(
             "<h2>短信通道维护通知</h2>"
             "<p>为提升送达率，我们将于<strong>本周六 02:00–04:00</strong> 对短信通道进行维护。</p>"
             "<ul><li>维护期间的短信提醒会在恢复后<strong>补发一次</strong></li>"
             "<li>电话、邮箱和公众号提醒不受影响</li></ul>"
             "<p>给你带来的不便，敬请谅解。</p>")},
        {204, 3, QStringLiteral("邀请好友，双方各得短信额度"), QStringLiteral("每成功邀请一位好友赠送 10 条"),
         QStringLiteral(
             "<h2>邀请好友得额度</h2>"
             "<p>在<strong>我的 → 邀请好友</strong>中复制你的专属链接发给朋友。</p>"
             "<p>好友通过链接注册后，你们<strong>各得 10 条</strong>短信提醒额度，赠送记录可在充值记录中查看，"
             "标记为<strong>邀请赠送</strong>。</p>"
             "<p>活动规则详见<a href=\"#invite\">活动说明</a>。</p>")},
    };
    // Every entry carries a non-empty desc, so articleList includes desc for each item it lists.
    return all;
}
