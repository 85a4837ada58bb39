// What a screen reader and a keyboard get from the screens: every control
// that takes a tap or keys is named in the accessibility tree, accessible
// actions change the screen as taps do, and the forms work from the keyboard.
#include "AlipayQrDialogState.h"
#include "AlipayService.h"
#include "CalendarScreenState.h"
#include "ContactsImportScreenState.h"
#include <QFile>
#include "EditProfileScreenState.h"
#include "Event.h"
#include "EventDetailScreenState.h"
#include "EventFormState.h"
#include "HomeScreenState.h"
#include "ListScreenState.h"
#include "PaymentResultPageState.h"
#include "PaymentScreens.h"
#include "RechargeSheetState.h"
#include "VipSubscribePageState.h"
#include "LoginScreenState.h"
#include "ProfileScreenState.h"
#include "FullApp.h"
#include "ReminderFakes.h"
#include "TestSupport.h"
#include "TextScale.h"

#include <QAccessible>
#include <QColor>
#include <optional>
#include <QMetaMethod>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>

Q_IMPORT_QML_PLUGIN(VanteloPlugin)

namespace {
// Short form of inheritsClass, used by every walk below; classes are named by strings such as
// "QQuickTextInput", so private Qt Quick classes need no header here.
bool isA(const QObject *o, const char *className) { return inheritsClass(o, className); }

// The item's QML type, its object name and the start of its text: a path
// through the item tree that a reader of the failure can follow.
QString typeName(const QObject *o)
{
    // The name starts from the QML type, adds the object name after '#', then up to 12 characters
    // of text in brackets. If qmlTypeName gives Button for an item named "save" with text "Save
    // changes now", the result is Button#save[Save changes].
    QString name = qmlTypeName(o);
    if (!o->objectName().isEmpty())
        name += QLatin1Char('#') + o->objectName();
    const QString text = o->property("text").toString();
    // Text inputs and edits are left out because their text is what the user typed, not what names
    // the item, and it would make failure paths vary between runs.
    if (!text.isEmpty() && !isA(o, "QQuickTextInput") && !isA(o, "QQuickTextEdit"))
        name += QStringLiteral("[%1]").arg(text.left(12));
    return name;
}

// Builds the path from the outermost ancestor below root down to item. Root itself is left out. If
// root is not an ancestor, the path runs to the top of the item tree.
QString pathOf(QQuickItem *item, QQuickItem *root)
{
    // prepend while climbing puts the outermost part first, so the path reads as a reader would
    // descend the tree.
    QStringList parts;
    for (QQuickItem *i = item; i && i != root; i = i->parentItem())
        parts.prepend(typeName(i));
    return parts.join(QLatin1Char('/'));
}

// Roles a screen reader offers an action for.
bool isActionable(QAccessible::Role role)
{
    // Roles outside this list, such as plain static text or a pane, make unnamedControls report
    // the role's number for a control that takes taps or keys. EditableText, List, Table and
    // PageTabList count because keys act on them.
    switch (role) {
    case QAccessible::Button: case QAccessible::CheckBox: case QAccessible::RadioButton: case QAccessible::PageTab:
    case QAccessible::Link: case QAccessible::ListItem: case QAccessible::Cell: case QAccessible::MenuItem:
    case QAccessible::ComboBox: case QAccessible::ButtonMenu: case QAccessible::ButtonDropDown: case QAccessible::EditableText:
    case QAccessible::SpinBox: case QAccessible::Slider: case QAccessible::List: case QAccessible::Table:
    case QAccessible::PageTabList:
        return true;
    default:
        return false;
    }
}

// Everything a screen reader reaches from the window: the objects behind the
// interfaces of the accessibility tree.
void collect(QAccessibleInterface *iface, QSet<QObject *> &out, int depth = 0)
{
    // A null interface yields nothing, so a window without an accessible interface gives an empty
    // set and every control is then reported as not in the tree. The depth cap of 200 stops the
    // recursion on a tree that loops or is absurdly deep.
    if (!iface || depth > 200)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        // Null children are skipped. Children without a QObject are not recorded, but their own
        // children are still visited on the next line, so objects below an object-less interface
        // stay reachable.
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        if (QObject *o = child->object())
            out.insert(o);
        collect(child, out, depth + 1);
    }
}

// Qt 6.4 runs a screen reader's press on a button only through an
// Accessible.onPressAction handler (and on a check box sets "checked").
struct SignalProbe : QObject
{
    // isSignalConnected is protected: reached through a pointer to member,
    // which needs no cast of the object.
    static bool connected(const QObject *object, const QMetaMethod &signal)
    {
        // Inside a class derived from QObject, C++ allows naming the protected member through the
        // derived class. Calling it with ->* then works on any QObject, not only on SignalProbe
        // instances.
        const auto isConnected = &SignalProbe::isSignalConnected;
        return (object->*isConnected)(signal);
    }
};
// Decides by role. A checkable check box or radio button passes, since the default toggle is
// enough. Button-like roles, and check boxes that are not checkable, pass only when an Accessible
// attached object has a connected pressAction handler. Every other role passes at once. An item
// with no attached object among its children fails.
bool pressReachesTheControl(QQuickItem *item, QAccessibleInterface *iface)
{
    switch (iface->role()) {
    case QAccessible::CheckBox: case QAccessible::RadioButton:
        if (item->property("checkable").toBool())
            return true; // the default toggle sets checked; views follow the value
        break;
    case QAccessible::Button: case QAccessible::Link: case QAccessible::PageTab: case QAccessible::MenuItem:
    case QAccessible::ListItem: case QAccessible::Cell: case QAccessible::ComboBox:
        break;
    default:
        return true;
    }
    // The Accessible attached object lives among the item's child QObjects. The first one found
    // decides the answer.
    for (QObject *o : item->children()) {
        if (isA(o, "QQuickAccessibleAttached")) {
            // pressAction() is looked up by its normalized signature on the attached object's own
            // meta-object. The probe then asks whether anything listens to that signal, such as an
            // Accessible.onPressAction handler in QML.
            const QMetaMethod press = o->metaObject()->method(o->metaObject()->indexOfSignal("pressAction()"));
            return SignalProbe::connected(o, press);
        }
    }
    return false;
}

// Pointer handlers are child QObjects of the item they act on. Only enabled ones count, so a
// handler switched off by a binding does not make the item a tap target.
bool hasEnabledTapHandler(QQuickItem *item)
{
    for (QObject *o : item->children()) {
        if ((isA(o, "QQuickTapHandler") || isA(o, "QQuickDragHandler")) && o->property("enabled").toBool())
            return true;
    }
    return false;
}

// Inner parts of composite controls take their name from the control.
bool insideCompositeControl(QQuickItem *item)
{
    // Every ancestor is checked, not only the parent. Indicator buttons, the inner text field and
    // the wheel labels of a ComboBox, SpinBox or Tumbler are all exempt, while the composite
    // control itself is still checked.
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (isA(p, "QQuickComboBox") || isA(p, "QQuickSpinBox") || isA(p, "QQuickTumbler"))
            return true;
    }
    return false;
}

// What a screen reader reaches in the window now.
QSet<QObject *> reachableObjects(QQuickWindow *window)
{
    // A screen reader turned on now: the controls on screen fill in their
    // roles and states as they do when one connects.
    QAccessible::setActive(true);
    // QAccessible::setActive(true) is called again on every pass, so controls created since the
    // last pass, such as a newly opened page or popup, also fill in their roles before the tree is
    // read.
    QSet<QObject *> reachable;
    collect(QAccessible::queryAccessibleInterface(window), reachable);
    return reachable;
}

// The visible, enabled controls under root that take a tap or keys but have
// no name in the accessibility tree (or no role a screen reader acts on),
// each as its path of item types.
QStringList unnamedControls(QQuickWindow *window)
{
    // The reachable set is built once per call, before the walk. The walk only reads the tree; it
    // does not change it.
    const QSet<QObject *> reachable = reachableObjects(window);
    QStringList out;
    QQuickItem *root = window->contentItem();
    // std::function, rather than a plain lambda, lets the walk call itself for each child.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        // A hidden or disabled item prunes its whole subtree, since nothing under it can be tapped
        // or focused.
        if (!item->isVisible() || !item->isEnabled())
            return;
        // Real controls: buttons of every kind, combo boxes, sliders, spin boxes, tumblers, and
        // text inputs and edits that are not read-only.
        const bool control = isA(item, "QQuickAbstractButton") || isA(item, "QQuickComboBox") || isA(item, "QQuickSlider")
            || isA(item, "QQuickSpinBox") || isA(item, "QQuickTumbler")
            || (isA(item, "QQuickTextInput") && !item->property("readOnly").toBool())
            || (isA(item, "QQuickTextEdit") && !item->property("readOnly").toBool());
        // MouseArea's own enabled property shadows the item's.
        const bool gesture = (isA(item, "QQuickMouseArea") && item->property("enabled").toBool()
                              && item->acceptedMouseButtons() != Qt::NoButton)
            || hasEnabledTapHandler(item) || (!control && item->activeFocusOnTab());
        // Items inside composites are skipped here, but the walk below still descends into them,
        // so a separate control nested deeper is still found.
        if ((control || gesture) && !insideCompositeControl(item)) {
            // A tap area, or a control deliberately left out, stands for the
            // nearest accessible item around it.
            QQuickItem *target = item;
            // Reading the attached property through QQmlProperty in the item's context gives an
            // invalid value where it cannot be read, and an invalid QVariant turns into false.
            const bool ignored = QQmlProperty(item, QStringLiteral("Accessible.ignored"), qmlContext(item)).read().toBool();
            // A tap area or an ignored control is judged by the nearest ancestor that is in the
            // tree. For example, a MouseArea filling a card is judged by the card's name and role.
            // A real control that is not ignored must be in the tree itself.
            if (!control || ignored) {
                while (target && !reachable.contains(target))
                    target = target->parentItem();
            }
            QString why;
            // target is null once the climb leaves the top of the item tree without meeting a
            // reachable item.
            if (!target || !reachable.contains(target)) {
                why = QStringLiteral("not in the accessibility tree");
            } else {
                QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
                // Qt 6.4 hides the name of a password field from screen
                // readers; there the description has to say what it is.
                const QString name = iface->text(iface->state().passwordEdit ? QAccessible::Description : QAccessible::Name);
                // Only the first failure is reported for an item, in this order: empty name, press
                // that reaches nothing, role that takes no action. A whitespace-only name counts
                // as empty.
                if (name.trimmed().isEmpty())
                    why = QStringLiteral("no accessible name");
                else if (!pressReachesTheControl(target, iface))
                    why = QStringLiteral("a screen reader's press does nothing (no Accessible.onPressAction)");
                else if (!isActionable(iface->role()))
                    why = QStringLiteral("role %1 takes no action").arg(int(iface->role()));
            }
            // Each report line is the item's own path, not the target's, so it points at the
            // control that was tapped.
            if (!why.isEmpty())
                out << pathOf(item, root) + QStringLiteral(": ") + why;
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

// Waits until the window has drawn a frame after now: what the views
// build while they lay out (list delegates, positions) exists then.
bool nextFrame(QQuickWindow *window)
{
    // The spy is created before update() so that a swap emitted early cannot be missed.
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    // A swap already recorded counts even when wait() itself times out after 5000 ms.
    return swapped.wait(5000) || !swapped.isEmpty();
}

// Types plain text as key presses, the way a desktop keyboard sends it.
void typeText(QWindow *window, const QString &text)
{
    // Each character is sent as a separate key click of its Latin-1 value, as a hardware keyboard
    // would send it to the focused field. This suits the digits and ASCII letters these tests
    // type.
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Text as a listener hears it: without white space (line breaks and spacing
// differ between a drawing and its reading), punctuation or case.
QString heardForm(QString text)
{
    // The object replacement character stands where a document holds an image, so it is removed
    // with spacing and punctuation. For example, "Next month!" becomes "nextmonth".
    text.removeIf([](QChar c) { return c.isSpace() || c.isPunct() || c == QChar::ObjectReplacementCharacter; });
    // Case folding makes the comparison ignore case, so "Exam" and "exam" match.
    return text.toCaseFolded();
}

// What a screen reader says of an item: its name, description and value.
QString spoken(QAccessibleInterface *iface)
{
    // Name, description and value are joined and then stripped of the newlines between them. A
    // shown text can therefore match across their boundary: a name of "Save" and a description of
    // "changes" are heard as "savechanges".
    return heardForm(iface->text(QAccessible::Name) + QLatin1Char('\n') + iface->text(QAccessible::Description) + QLatin1Char('\n')
                     + iface->text(QAccessible::Value));
}

// The text an item draws, as plain text.
QString shownText(QQuickItem *item)
{
    // textFormat is read as an int so that the same code serves Text, Label and other QQuickText
    // types.
    const QString text = item->property("text").toString();
    const int format = item->property("textFormat").toInt();
    const bool rich = format == Qt::RichText || format == 2 /* StyledText */ || (format == Qt::AutoText && Qt::mightBeRichText(text));
    // fromHtml turns markup into the characters a reader sees. For example, "<b>3</b> days"
    // becomes "3 days", which heardForm then reduces to "3days".
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Texts a user sees are the ones on screen: shown, not transparent, with a size.
bool seen(QQuickItem *item)
{
    // An item with zero width or height draws nothing, even when it is marked visible.
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    // Opacity multiplies down the item tree, so any ancestor at zero opacity hides the text even
    // though the text's own opacity is 1.
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->opacity() <= 0)
            return false;
    }
    return true;
}

// The visible texts under the window that a screen reader cannot reach:
// neither the text item itself nor an item around it in the accessibility
// tree says the text in its name, description or value. Icons (ligature
// names of the icon font) and the neighbours on a wheel are decoration.
QStringList unreachableTexts(QQuickWindow *window)
{
    // The same reachable set serves both checks below: the Text items and the article bodies.
    const QSet<QObject *> reachable = reachableObjects(window);
    QStringList out;
    QQuickItem *root = window->contentItem();
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        // QQuickText also covers Label. Items of the QML type Icon draw glyph names of an icon
        // font, so they are skipped.
        if (isA(item, "QQuickText") && qmlTypeName(item) != QLatin1String("Icon") && seen(item)
            && !insideCompositeControl(item)) {
            const QString text = heardForm(shownText(item));
            // A text with no letter or digit left after heardForm, for example a lone "·" or an
            // empty string, needs no reader and counts as reached.
            const bool readable = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
            // A Label is static text named by its text over AT-SPI (Qt 6.4 fills
            // that in while a screen reader is connected, which the offscreen
            // platform of the tests never is).
            const bool label = isA(item, "QQuickLabel")
                && !QQmlProperty(item, QStringLiteral("Accessible.ignored"), qmlContext(item)).read().toBool();
            bool reached = !readable || label;
            // The climb starts at the text item itself and keeps going while no reachable item has
            // yet said the text. For example, Text "3 days" inside a card named "Exam, 3 days
            // left" is reached, because "3days" is contained in "exam3daysleft".
            for (QQuickItem *i = item; i && !reached; i = i->parentItem()) {
                if (reachable.contains(i))
                    reached = spoken(QAccessible::queryAccessibleInterface(i)).contains(text);
            }
            // The report quotes the shown text as drawn, not its heard form, so the failure names
            // what a sighted user sees.
            if (!reached)
                out << pathOf(item, root) + QStringLiteral(": \"") + shownText(item) + QStringLiteral("\" is read by no item");
        }
        // An article's body is drawn from its document, not by Text items:
        // each block must be read by an item beside the drawing.
        auto *document = isA(item, "ArticleText") ? qobject_cast<QTextDocument *>(item->property("document").value<QObject *>()) : nullptr;
        if (document && seen(item)) {
            // Collects what every reachable item says under the article's parent: the article item
            // itself, its siblings and all their descendants. Each candidate's ancestor chain is
            // climbed until it meets that parent.
            QStringList said;
            for (QObject *o : std::as_const(reachable)) {
                auto *other = qobject_cast<QQuickItem *>(o);
                for (QQuickItem *i = other; i; i = i->parentItem()) {
                    if (i == item->parentItem()) {
                        said << spoken(QAccessible::queryAccessibleInterface(other));
                        break;
                    }
                }
            }
            // Every non-empty block of the document must appear, in heard form, inside one of the
            // collected strings. A paragraph split across two accessible items is reported.
            for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
                const QString text = heardForm(b.text());
                if (!text.isEmpty() && std::none_of(said.cbegin(), said.cend(), [&](const QString &s) { return s.contains(text); }))
                    out << pathOf(item, root) + QStringLiteral(": the body's \"") + b.text() + QStringLiteral("\" is read by no item");
            }
        }
        // The walk continues into text items too, since a Text can hold other items as children.
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}
// The visible texts cut with an ellipsis: a hint drawn in a colour that
// hides it is not seen.
QStringList elidedTexts(QQuickWindow *window)
{
    // Only run for the rows at twice the text size, where long labels are most likely to be
    // elided.
    QStringList out;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        // truncated is true when elide or maximumLineCount cut the text. Texts drawn fully
        // transparent, such as a placeholder hidden behind a typed value, are not counted because
        // no one sees the cut.
        if (isA(item, "QQuickText") && seen(item) && item->property("truncated").toBool()
            && item->property("color").value<QColor>().alpha() > 0)
            out << pathOf(item, window->contentItem()) + QStringLiteral(": \"") + shownText(item) + QStringLiteral("\" is cut");
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    // The walk starts at the window's content item, so reported paths begin below it, as in the
    // other two checks.
    walk(window->contentItem());
    return out;
}
} // namespace

// Each slot starts its own FullApp. Slots share only the application object, the style set in
// initTestCase and the accessibility switch.
class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The style is set before any FullApp creates its engine, so every test in this run loads
        // the Material controls.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // As when a screen reader runs: controls fill in their roles and names.
        QAccessible::setActive(true);
    }

    // Every screen in its main states, as a screen reader meets it: each row
    // first confirms that its page (by the name a screen reader gives it) or
    // its popup is showing, then reports every visible, enabled control that
    // takes a tap or keys without a name and role, and every visible text
    // that no item of the accessibility tree reads.
    void everyScreenStateReadsWhole_data()
    {
        // screen names the row and drives the setup in the test body, page is the accessible page
        // name to wait for, and popup is the object or type name of a popup that must be open, or
        // empty for none.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("popup");
        // The screen string doubles as the row tag, and the test body dispatches on it by exact
        // match, prefix or suffix, so a new row must follow those patterns.
        auto row = [](const char *screen, const char *page, const char *popup = "") {
            QTest::newRow(screen) << QString::fromUtf8(screen) << QString::fromUtf8(page) << QString::fromUtf8(popup);
        };
        row("login", "登录");
        row("login terms dialog", "登录", "TermsDialog");
        row("register", "注册");
        row("forgot password", "重置密码");
        // At twice the text size a hint too wide for its field shows whole above it.
        row("register at twice the text size", "注册");
        row("change password at twice the text size", "修改密码");
        row("list", "事件列表");
        row("list delete dialog", "事件列表", "deleteDialog");
        row("list failed", "事件列表");
        row("list empty", "事件列表");
        row("tutorials", "教程");
        row("calendar", "日历");
        row("calendar year sheet", "日历", "yearSheet");
        row("calendar month sheet", "日历", "monthSheet");
        row("profile", "我的");
        row("profile invitation dialog", "我的", "invitationDialog");
        row("profile logout dialog", "我的", "logoutDialog");
        row("edit profile", "资料修改");
        row("edit profile deletion dialog", "资料修改", "firstDeletionDialog");
        row("edit profile deletion word", "资料修改", "wordDialog");
        row("change password", "修改密码");
        row("add event", "添加事件");
        row("add event with rules and fields", "添加事件");
        row("date picker", "编辑事件", "DatePickerDialog");
        row("time picker", "编辑事件", "TimePickerDialog");
        row("edit event", "编辑事件");
        row("detail with records", "事件详情");
        row("detail records failed", "事件详情");
        row("detail without records", "事件详情");
        row("news", "消息中心");
        row("about", "关于我们");
        row("article", "教程");
        row("article failed", "教程");
        row("feedback", "我要反馈");
        row("users", "用户管理");
        row("usage records", "短信记录");
        row("usage records failed", "电话记录");
        row("recharge records", "充值记录");
        row("membership", "VIP会员续期");
        // Both payment popups open over the event list, so the page column is the list page.
        row("recharge sheet", "事件列表", "RechargeSheet");
        row("qr dialog", "事件列表", "AlipayQrDialog");
        row("qr dialog closed order", "事件列表", "AlipayQrDialog");
        row("payment result", "支付结果");
        row("device reminders off", "本机提醒");
        row("device reminders on, no notification service", "本机提醒");
        row("contacts import", "从通讯录导入");
        row("contacts import file sheet", "从通讯录导入", "FileSheet");
        row("contacts import preview", "从通讯录导入");
        row("contacts import finished", "从通讯录导入");
    }
    void everyScreenStateReadsWhole()
    {
        QFETCH(QString, screen);
        QFETCH(QString, page);
        QFETCH(QString, popup);
        // large rows use the base screen's setup after the suffix is chopped. For example,
        // "register at twice the text size" becomes "register".
        const QString twice = QStringLiteral(" at twice the text size");
        const bool large = screen.endsWith(twice);
        const QFont usual = QGuiApplication::font();
        // The guard restores the application font when the function returns, including the early
        // return of a failed QVERIFY, so later rows start at the usual size.
        const auto restoreFont = qScopeGuard([&] { QGuiApplication::setFont(usual); });
        if (large) {
            screen.chop(twice.size());
            QFont font = usual;
            // Fonts are sized either in points or in pixels, and the unused unit reads as -1.
            // Whichever unit the font uses is doubled.
            if (font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() * 2);
            else
                font.setPixelSize(font.pixelSize() * 2);
            QGuiApplication::setFont(font);
        }
        // Only the sign-in screens start at /login. Every other row starts signed in at the home
        // route.
        const bool signedOut = screen.startsWith(QLatin1String("login")) || screen == QLatin1String("register")
            || screen == QLatin1String("forgot password");
        // Start::Later holds the app back until app.start() below, so the server replies scripted
        // in between are in place before its first requests.
        FullApp app(signedOut ? QStringLiteral("/login") : QStringLiteral("/"), FullApp::Session::UnlessLogin, FullApp::Start::Later);
        const QString get = QStringLiteral("GET");
        // One failing reply, HTTP 500 with a message, is shared by every "failed" row below.
        auto fail = [](const RecordedRequest &) { return ScriptedReply::json(500, Json{{"message", "服务器繁忙"}}); };
        // Each row that needs a failed or empty load replaces the default reply for just the one
        // endpoint it reads.
        if (screen == QLatin1String("list failed"))
            app.env.server.on(get, QStringLiteral("/api/event/getActive/page"), fail);
        else if (screen == QLatin1String("list empty"))
            app.env.server.on(get, QStringLiteral("/api/event/getActive/page"),
                              [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"content", Json::array()}}); });
        else if (screen == QLatin1String("detail records failed"))
            app.env.server.on(get, QStringLiteral("/api/event/7/reminder-records"), fail);
        else if (screen == QLatin1String("detail without records"))
            app.env.server.on(get, QStringLiteral("/api/event/7/reminder-records"),
                              [](const RecordedRequest &) { return ScriptedReply::json(200, Json::array()); });
        else if (screen == QLatin1String("article failed"))
            app.env.server.on(get, QStringLiteral("/api/index/articleInfo/"), fail);
        else if (screen == QLatin1String("usage records failed"))
            app.env.server.on(get, QStringLiteral("/api/usage/voice"), fail);
        else if (screen == QLatin1String("qr dialog closed order"))
            app.env.server.on(get, QStringLiteral("/api/alipay/order/status"), [](const RecordedRequest &) {
                return ScriptedReply::json(200, Json{{"paid", false}, {"status", "TRADE_CLOSED"}});
            });
        QVERIFY(app.start());
        // TestReminders is constructed only for the device reminders rows.
        std::optional<TestReminders> reminders;

        // Opens the tab at index 3 and waits until vipUser() is true. It returns null when that
        // never happens, so a caller's QVERIFY fails instead of dereferencing.
        auto profile = [&] {
            app.home()->onItemTapped(3);
            ProfileScreenState *p = app.wait<ProfileScreenState>();
            return p && waitFor([&] { return p->vipUser(); }) ? p : nullptr;
        };
        // Opens a form route through the navigator and waits for its EventFormState, which may be
        // null.
        auto form = [&](const QString &route, const QVariantMap &props = {}) {
            app.env.navigator.open(route, props);
            return app.wait<EventFormState>();
        };
        // An event with a lunar date, one reminder rule with voice turned on and one custom data
        // pair, so the edit form has every kind of section to draw.
        const QVariantMap editProps{{QStringLiteral("event"), QVariant::fromValue(Event::fromJson(parseJson(QStringLiteral(
            R"({"id":3,"title":"妈妈的生日","lunarMonth":2,"lunarDay":30,"reminderConfigs":[{"id":1,"sendVoice":1}],)"
            R"("customDataList":[{"dataKey":"k","dataValue":"v"}]})"))))}};
        const QVariantMap article{{QStringLiteral("articleId"), 1}, {QStringLiteral("title"), QStringLiteral("教程")}};

        if (screen == QLatin1String("login terms dialog")) {
            // As the agreement link does: the dialog is made at its first opening.
            QObject *terms = findInItems(app.root(), [](QObject *o) { return qmlTypeName(o) == QLatin1String("LazyTermsDialog"); });
            QVERIFY(terms);
            // invokeMethod returns false when no such method exists, so the QVERIFY catches a
            // renamed or missing openDocument.
            QVERIFY(QMetaObject::invokeMethod(terms, "openDocument", Q_ARG(QString, QStringLiteral("用户协议"))));
        } else if (screen == QLatin1String("register")) {
            app.env.navigator.open(QStringLiteral("/register"));
        } else if (screen == QLatin1String("forgot password")) {
            app.env.navigator.open(QStringLiteral("ForgotPassword"));
        } else if (screen.startsWith(QLatin1String("list"))) {
            ListScreenState *list = app.loadedList();
            QVERIFY(list);
            // Only "list delete dialog" ends with "dialog". It asks to delete the item with id 1,
            // which opens deleteDialog. "list failed" and "list empty" rely on the replies
            // scripted above.
            if (screen.endsWith(QLatin1String("dialog")))
                list->requestDelete(1);
        } else if (screen == QLatin1String("tutorials")) {
            app.home()->onItemTapped(1);
            // The tutorials page has finished loading once an article entry with this accessible
            // name exists.
            QVERIFY(waitFor([&] { return app.byAccessibleName(QStringLiteral("打开文章：第二篇")) != nullptr; }));
        } else if (screen.startsWith(QLatin1String("calendar"))) {
            app.home()->onItemTapped(2);
            CalendarScreenState *calendar = app.wait<CalendarScreenState>();
            // The calendar is ready once the day's event model holds the two events the default
            // server data gives.
            QVERIFY(calendar && waitFor([&] { return calendar->dayEvents()->rowCount() == 2; }));
            if (screen.endsWith(QLatin1String("year sheet")))
                calendar->selectYear();
            else if (screen.endsWith(QLatin1String("month sheet")))
                calendar->selectMonth();
        } else if (screen == QLatin1String("profile")) {
            QVERIFY(profile());
        } else if (screen == QLatin1String("profile invitation dialog")) {
            ProfileScreenState *p = profile();
            QVERIFY(p);
            p->inviteFriends();
        } else if (screen == QLatin1String("profile logout dialog")) {
            QVERIFY(profile());
            QQuickItem *logout = app.byAccessibleName(QStringLiteral("退出登录"));
            QVERIFY(logout);
            // The logout dialog is opened through the accessible press action, which exercises the
            // same path a screen reader takes.
            QAccessible::queryAccessibleInterface(logout)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else if (screen.startsWith(QLatin1String("edit profile"))) {
            ProfileScreenState *p = profile();
            QVERIFY(p);
            p->openMenuItem(QStringLiteral("editProfile"));
            EditProfileScreenState *edit = app.wait<EditProfileScreenState>();
            QVERIFY(edit);
            // "edit profile deletion dialog" stops at the first confirmation. "edit profile
            // deletion word" also answers yes to it, which leads on to wordDialog.
            if (screen.contains(QLatin1String("deletion")))
                edit->confirmDeleteAccount();
            if (screen.endsWith(QLatin1String("word"))) {
                // The first dialog must be showing before it is answered.
                QVERIFY(app.waitForPopup(QStringLiteral("firstDeletionDialog")));
                edit->answerFirstConfirmation(true);
            }
        } else if (screen == QLatin1String("change password")) {
            ProfileScreenState *p = profile();
            QVERIFY(p);
            p->openMenuItem(QStringLiteral("changePassword"));
        } else if (screen == QLatin1String("add event")) {
            QVERIFY(form(QStringLiteral("AddEvent")));
        } else if (screen == QLatin1String("add event with rules and fields")) {
            EventFormState *f = form(QStringLiteral("AddEvent"));
            QVERIFY(f);
            // A custom repeat rule, two reminder rules and a custom field make every optional
            // section of the add form appear.
            f->chooseRepeat(QStringLiteral("CUSTOM"));
            f->addReminderConfig();
            f->addReminderConfig();
            f->addCustomField();
        } else if (screen == QLatin1String("date picker")) {
            EventFormState *f = form(QStringLiteral("EditEvent"), editProps);
            QVERIFY(f);
            f->selectDate();
        } else if (screen == QLatin1String("time picker")) {
            QVERIFY(form(QStringLiteral("EditEvent"), editProps));
            QObject *times = findInItems(app.root(), [](QObject *o) { return qmlTypeName(o) == QLatin1String("TimePickerDialog"); });
            QVERIFY(times);
            // The return of invokeMethod is not checked here. If openFor does not run, the popup
            // check for TimePickerDialog fails instead.
            QMetaObject::invokeMethod(times, "openFor", Q_ARG(QVariant, QVariant::fromValue(qint64(1))));
        } else if (screen == QLatin1String("edit event")) {
            QVERIFY(form(QStringLiteral("EditEvent"), editProps));
        } else if (screen.startsWith(QLatin1String("detail"))) {
            EventDetailScreenState::open(Event::fromJson(Json{{"id", 7}, {"title", "妈妈的生日"}}));
            EventDetailScreenState *detail = app.wait<EventDetailScreenState>();
            // Each detail row expects the records status that its scripted reply produces: failed,
            // empty, or the default loaded records.
            const auto shown = screen.endsWith(QLatin1String("failed")) ? EventDetailScreenState::RecordsFailed
                : screen.endsWith(QLatin1String("without records"))    ? EventDetailScreenState::RecordsEmpty
                                                                        : EventDetailScreenState::RecordsLoaded;
            // The wait also requires that the event's custom data has arrived, so the custom
            // section is drawn before the checks.
            QVERIFY(detail && waitFor([&] { return detail->recordsStatus() == shown && detail->event().customDataList; }));
        } else if (screen == QLatin1String("news")) {
            app.env.navigator.open(QStringLiteral("NewsList"));
        } else if (screen == QLatin1String("about")) {
            app.env.navigator.open(QStringLiteral("About"));
        } else if (screen.startsWith(QLatin1String("article"))) {
            app.env.navigator.open(QStringLiteral("TutorialDetail"), article);
            QObject *state = nullptr;
            QVERIFY(waitFor([&] {
                state = findInItems(app.root(), [](QObject *o) { return qmlTypeName(o) == QLatin1String("ArticleDetailScreenState"); });
                // The article page is settled only when both loading and rendering are false.
                // Before then its document may still be empty.
                return state && !state->property("loading").toBool() && !state->property("rendering").toBool();
            }));
        } else if (screen == QLatin1String("feedback")) {
            app.env.navigator.open(QStringLiteral("Feedback"), {{QStringLiteral("title"), QStringLiteral("我要反馈")}});
        } else if (screen == QLatin1String("users")) {
            app.env.navigator.open(QStringLiteral("/users"));
        } else if (screen.startsWith(QLatin1String("usage records"))) {
            // The failed row shows voice records, because the failure is scripted only on
            // /api/usage/voice. Its page therefore differs from the SMS row's.
            const QString type = screen.endsWith(QLatin1String("failed")) ? QStringLiteral("voice") : QStringLiteral("sms");
            app.env.navigator.open(QStringLiteral("UsageRecords"), {{QStringLiteral("usageType"), type}});
        } else if (screen == QLatin1String("recharge records")) {
            app.env.navigator.open(QStringLiteral("RechargeRecords"));
        } else if (screen == QLatin1String("membership")) {
            PaymentScreens::instance().openVipSubscribe();
            VipSubscribePageState *vip = app.wait<VipSubscribePageState>();
            QVERIFY(vip && waitFor([&] { return !vip->loading(); }));
        } else if (screen == QLatin1String("recharge sheet") || screen.startsWith(QLatin1String("qr dialog"))) {
            // The payment popups open over the list, so the list must be loaded first.
            QVERIFY(app.loadedList());
            PaymentScreens::instance().openRechargeSheet(false);
            RechargeSheetState *sheet = app.wait<RechargeSheetState>();
            QVERIFY(sheet && waitFor([&] { return sheet->canBuy(); }));
            if (screen.startsWith(QLatin1String("qr dialog"))) {
                const auto view = screen.endsWith(QLatin1String("closed order")) ? AlipayQrDialogState::View::Error
                                                                                 : AlipayQrDialogState::View::Qr;
                // The sheet must be on screen before buy(), as it would be for a tap on its
                // button.
                QVERIFY(app.waitForPopup(QStringLiteral("RechargeSheet")));
                sheet->buy();
                AlipayQrDialogState *dialog = nullptr;
                // A TRADE_CLOSED status scripted above puts the dialog into its Error view.
                // Otherwise the row waits for the QR view.
                QVERIFY(waitFor([&] { return (dialog = findObject<AlipayQrDialogState>(app.root())) && dialog->view() == view; }));
            }
        } else if (screen.startsWith(QLatin1String("device reminders"))) {
            // TestReminders keeps its data in the environment's own directory, which app.env owns.
            reminders.emplace(app.env.dir.path());
            // The " on" rows serve a page of reminder events, turn device reminders on, and make
            // the fake notification service stop answering.
            if (screen.contains(QLatin1String(" on"))) {
                app.env.server.on(get, QStringLiteral("/api/event/getActive/page"),
                                  [](const RecordedRequest &) { return ScriptedReply::json(200, reminderEventsPage()); });
                QVERIFY(awaitBlocking(reminders->reminders->setEnabled(true)));
                reminders->notifications->answering = false;
            }
            app.env.navigator.open(QStringLiteral("DeviceReminders"));
            if (screen.contains(QLatin1String(" on")))
                QVERIFY(waitFor([&] { return app.byAccessibleName(QStringLiteral("妈妈的生日（农历二月初二）")) != nullptr; }));
        } else if (screen.startsWith(QLatin1String("contacts import"))) {
            // The create endpoint refuses the one contact titled "王芳的生日" with a 400 and stores any
            // other with id 500. A finished import therefore shows both outcomes.
            app.env.server.on(QStringLiteral("POST"), QStringLiteral("/api/event/create"), [](const RecordedRequest &r) {
                const Json body = parseJson(QString::fromUtf8(r.body));
                if (body["title"] == "王芳的生日")
                    return ScriptedReply::json(400, Json{{"message", "日期无效"}});
                Json stored = body;
                stored["id"] = 500;
                return ScriptedReply::json(200, stored);
            });
            app.env.navigator.open(QStringLiteral("ContactsImport"));
            ContactsImportScreenState *state = app.wait<ContactsImportScreenState>();
            QVERIFY(state);
            if (screen.endsWith(QLatin1String("file sheet"))) {
                // The file sheet row stops at choosing a source; the other non-plain rows load a
                // file.
                state->chooseSource();
            } else if (screen != QLatin1String("contacts import")) {
                // The vCard file is written into a temporary directory and opened by path, as a
                // file chosen by the user would be.
                QTemporaryDir dir;
                QFile file(dir.filePath(QStringLiteral("contacts.vcf")));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(kScreenContacts);
                file.close();
                state->openFile(file.fileName());
                // The preview and finished rows wait for the parsed contacts to reach the
                // Previewing phase.
                QVERIFY(waitFor([&] { return state->phase() == ContactsImportScreenState::Previewing; }));
                if (screen.endsWith(QLatin1String("finished"))) {
                    state->startImport();
                    QVERIFY(waitFor([&] { return state->phase() == ContactsImportScreenState::Finished; }));
                }
            }
        } else if (screen == QLatin1String("payment result")) {
            // A successful recharge result is passed directly to the result page, with no payment
            // run beforehand.
            PaymentScreens::showResult(PaymentResultData{true, QStringLiteral("充值成功"), QStringLiteral("短信 50 条"), QStringLiteral("9.90"),
                                                         QStringLiteral("Q1"), QStringLiteral("SMS")});
        }
        // When the page never appears, the failure message lists the pages that are showing
        // instead.
        QVERIFY2(app.waitForPage(page), qPrintable(QStringLiteral("showing: ") + app.pagesShowing().join(QLatin1String(", "))));
        if (!popup.isEmpty())
            QVERIFY2(app.waitForPopup(popup), qPrintable(popup));
        // The problem walks run only after a drawn frame, when delegates and positions exist.
        QVERIFY(nextFrame(app.window)); // the views lay out what the state now holds
        QStringList problems = unnamedControls(app.window) + unreachableTexts(app.window);
        if (large)
            problems += elidedTexts(app.window);
        // All problems of a row are reported together, one per line, so a single run shows
        // everything to fix.
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n") + problems.join(QLatin1Char('\n'))));
    }

    // A screen reader's action (press, toggle) changes the screen exactly as a
    // tap does: views follow the control's value, not the gesture.
    void accessibleActionsActAsTaps_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        // The agreement box appears twice, once with toggle and once with press, and both must
        // enable sign-in.
        QTest::newRow("agreement box enables 登 录") << "login" << "同意用户协议和隐私政策" << "toggle";
        QTest::newRow("agreement box pressed") << "login" << "同意用户协议和隐私政策" << "press";
        QTest::newRow("show the password") << "login" << "显示密码" << "press";
        QTest::newRow("tab 日历") << "home" << "日历" << "press";
        QTest::newRow("category chip") << "home" << "按分类筛选：重要日子" << "press";
        QTest::newRow("daily switch") << "calendar" << "每天重复：显示每天重复的事件" << "toggle";
        QTest::newRow("next month") << "calendar" << "下个月" << "press";
        QTest::newRow("feedback kind") << "feedback" << "反馈类型：投诉" << "press";
        QTest::newRow("lunar date") << "editor" << "农历日期" << "press";
        QTest::newRow("sms channel") << "editor" << "提醒1通过短信通知" << "press";
        QTest::newRow("register link") << "login" << "立即注册新账号" << "press";
    }
    void accessibleActionsActAsTaps()
    {
        QFETCH(QString, screen);
        QFETCH(QString, control);
        QFETCH(QString, action);
        // Only login rows start signed out.
        FullApp app(screen == QLatin1String("login") ? QStringLiteral("/login") : QStringLiteral("/"));
        QVERIFY(app.window);
        LoginScreenState *login = nullptr;
        CalendarScreenState *calendar = nullptr;
        ListScreenState *list = nullptr;
        EventFormState *form = nullptr;
        if (screen == QLatin1String("login")) {
            QVERIFY(login = app.wait<LoginScreenState>());
            QVERIFY(app.waitForPage(QStringLiteral("登录")));
        } else if (screen == QLatin1String("home")) {
            QVERIFY(list = app.loadedList());
        } else if (screen == QLatin1String("calendar")) {
            app.home()->onItemTapped(2);
            QVERIFY(calendar = app.wait<CalendarScreenState>());
            QVERIFY(app.waitForPage(QStringLiteral("日历")));
        } else if (screen == QLatin1String("feedback")) {
            QVERIFY(app.open(QStringLiteral("Feedback"), {{QStringLiteral("title"), QStringLiteral("我要反馈")}}, QStringLiteral("我要反馈")));
        } else {
            QVERIFY(app.open(QStringLiteral("AddEvent"), {}, QStringLiteral("添加事件")));
            QVERIFY(form = app.wait<EventFormState>());
            // A reminder rule is added so that the per-rule SMS toggle named "提醒1通过短信通知" exists.
            form->addReminderConfig();
        }
        // Activated again after setup so that the controls just created fill in their roles and
        // states.
        QAccessible::setActive(true);
        QQuickItem *item = nullptr;
        // The control is waited for by accessible name, since views may still be building it.
        QVERIFY2(waitFor([&] { return (item = app.byAccessibleName(control)) != nullptr; }), qPrintable(control));
        // Before any action, the sign-in button must say through its description that it is not
        // yet usable.
        if (login) { // 登 录 waits for the box, and says so
            auto *button = app.byAccessibleName(QStringLiteral("登 录"));
            QVERIFY(button);
            // Qt 6.4 sends no disabled state; the description carries it.
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description), QStringLiteral("暂不可用"));
        }
        // The calendar's day title is captured before the action so the "next month" row can see
        // it change.
        const QString before = calendar ? calendar->dayTitle() : QString();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        const QString name = action == QLatin1String("toggle") ? QAccessibleActionInterface::toggleAction()
                                                               : QAccessibleActionInterface::pressAction();
        // On failure the message lists the actions the interface does offer.
        QVERIFY2(actions->actionNames().contains(name), qPrintable(actions->actionNames().join(QLatin1Char(','))));
        actions->doAction(name);

        if (control == QStringLiteral("同意用户协议和隐私政策")) {
            QVERIFY(login->agreementAccepted());
            QVERIFY(login->canSubmit());
            QVERIFY(iface->state().checked);
            auto *button = app.byAccessibleName(QStringLiteral("登 录"));
            QVERIFY(button && button->isEnabled());
            // After the box is ticked, the button's description must be empty again.
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description), QString());
        } else if (control == QStringLiteral("立即注册新账号")) {
            QCOMPARE(app.env.navigator.routes().constLast(), QStringLiteral("/register"));
        } else if (control == QStringLiteral("显示密码")) {
            QVERIFY(!login->passwordHidden());
        } else if (control == QStringLiteral("日历")) {
            // The tab's action must select index 2, load the calendar, and mark the tab as
            // selected in the accessibility tree.
            QCOMPARE(app.home()->selectedIndex(), 2);
            QVERIFY(waitFor([&] { return findObject<CalendarScreenState>(app.root()) != nullptr; }));
            QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(app.byAccessibleName(QStringLiteral("日历")));
            QVERIFY(tab->state().selected);
        } else if (control.startsWith(QStringLiteral("按分类筛选"))) {
            // The chip must set category 1 and report itself as checked.
            QCOMPARE(list->selectedCategoryOrZero(), 1);
            QVERIFY(iface->state().checked);
        } else if (control == QStringLiteral("下个月")) {
            QVERIFY(calendar->dayTitle() != before);
        } else if (control.startsWith(QStringLiteral("反馈类型"))) {
            // The feedback state object is found by the name typeName builds for it.
            QObject *state = findInItems(app.root(), [](QObject *o) { return typeName(o) == QLatin1String("FeedbackScreenState"); });
            QVERIFY(state);
            QCOMPARE(state->property("selectedType").toString(), QStringLiteral("complaint"));
            QVERIFY(iface->state().checked);
        } else if (control.startsWith(QStringLiteral("每天重复"))) {
            QVERIFY(!calendar->showDaily());
        } else if (control == QStringLiteral("农历日期")) {
            QCOMPARE(form->dateType(), QStringLiteral("lunar"));
            QVERIFY(iface->state().checked);
        } else {
            // The last branch serves only the "sms channel" row. The request body built for user
            // 12 must then carry sendSms set to 1.
            QVERIFY(form->requestBody(12).dump().find("\"sendSms\":1") != std::string::npos);
            QVERIFY(iface->state().checked);
        }
    }

    // Tab walks the form in the order it is drawn, top to bottom.
    void tabFollowsTheVisualOrder_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("names");
        // Names are in drawn order, top to bottom, and list every stop the Tab key must make on
        // each form.
        QTest::newRow("login") << "/login" << "登录"
            << QStringList{"请输入手机号", "请输入密码", "同意用户协议和隐私政策", "查看用户协议", "查看隐私政策", "登 录",
                           "立即注册新账号", "忘记密码，重置密码"};
        QTest::newRow("registration") << "/register" << "注册"
            << QStringList{"请输入手机号", "请输入验证码", "发送验证码", "请输入密码", "请再次输入密码", "同意用户协议和隐私政策",
                           "查看用户协议", "查看隐私政策", "注 册", "立即登录，返回登录页面"};
        QTest::newRow("password reset") << "ForgotPassword" << "重置密码"
            << QStringList{"请输入手机号", "请输入验证码", "发送验证码", "请输入新密码", "请再次输入新密码", "重置密码", "返回登录"};
    }
    void tabFollowsTheVisualOrder()
    {
        QFETCH(QString, route);
        QFETCH(QString, page);
        QFETCH(QStringList, names);
        FullApp app(QStringLiteral("/login"));
        // activate() is needed here because the walk is driven by real key events sent to the
        // window.
        QVERIFY(app.activate());
        if (route != QLatin1String("/login"))
            app.env.navigator.open(route);
        QVERIFY(app.waitForPage(page));
        // With the boxes ticked, every button can be reached.
        if (auto *login = findObject<LoginScreenState>(app.root()); login && route == QLatin1String("/login"))
            login->setAgreementAccepted(true);
        if (route == QLatin1String("/register")) {
            QObject *state = findInItems(app.root(), [](QObject *o) { return typeName(o) == QLatin1String("RegisterScreenState"); });
            QVERIFY(state);
            state->setProperty("agreementAccepted", true);
            // The register and reset forms also get the agreement ticked and a mobile number set,
            // where the form has them, before the walk.
            state->setProperty("mobile", QStringLiteral("13800138000"));
        } else if (route == QLatin1String("ForgotPassword")) {
            QObject *state = findInItems(app.root(), [](QObject *o) { return typeName(o) == QLatin1String("ForgotPasswordScreenState"); });
            QVERIFY(state);
            state->setProperty("mobile", QStringLiteral("13800138000"));
        }
        QStringList seen;
        // Tab is pressed once per expected name and the focused item's accessible name is
        // recorded, or "(none)". Comparing the whole list shows a missing or extra stop at its
        // position.
        for (int i = 0; i < names.size(); ++i) {
            QTest::keyClick(app.window, Qt::Key_Tab);
            QQuickItem *focused = app.window->activeFocusItem();
            QAccessibleInterface *iface = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
            seen << (iface ? iface->text(QAccessible::Name) : QStringLiteral("(none)"));
        }
        QCOMPARE(seen, names);
    }

    // The sign-in form from the keyboard alone: type, Tab, Space on the box,
    // Enter; without the box ticked Enter sends nothing.
    void signInFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("agreement ticked") << true;
        QTest::newRow("agreement not ticked") << false;
    }
    void signInFromTheKeyboard()
    {
        QFETCH(bool, tick);
        FullApp app(QStringLiteral("/login"));
        // A single 401 reply is queued. The test checks only what was sent, not how the app reacts
        // to the answer.
        app.env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                               ScriptedReply::json(401, Json{{"message", "用户名或密码错误"}}));
        QVERIFY(app.activate());
        LoginScreenState *login = app.wait<LoginScreenState>();
        QVERIFY(login);
        QVERIFY(app.waitForPage(QStringLiteral("登录")));
        // The first Tab focuses the phone field, the second the password field, and the third the
        // agreement box.
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeText(app.window, QStringLiteral("13800138000"));
        QTest::keyClick(app.window, Qt::Key_Tab);
        typeText(app.window, QStringLiteral("password123"));
        QTest::keyClick(app.window, Qt::Key_Tab);
        // Space ticks the focused box only in the ticked row. Return is pressed in both rows.
        if (tick)
            QTest::keyClick(app.window, Qt::Key_Space);
        QTest::keyClick(app.window, Qt::Key_Return);
        if (tick) {
            // Exactly one sign-in request must arrive, and it must carry both typed values.
            QVERIFY(waitFor([&] { return app.env.server.countTo(QStringLiteral("/api/auth/login")) == 1; }));
            const QByteArray body = app.env.server.requestsTo(QStringLiteral("/api/auth/login")).constFirst().body;
            QVERIFY2(body.contains("13800138000") && body.contains("password123"), body.constData());
        } else {
            // Enter is handled at once; a sign-in it started would show as loading now.
            QVERIFY(!login->loading());
            QCOMPARE(app.env.server.countTo(QStringLiteral("/api/auth/login")), 0);
        }
    }

    // The forms of several fields from the keyboard: Enter in a one-line
    // field moves on to the next field and sends nothing; Ctrl+Enter, or the
    // button, sends the form. A half-typed pair of custom information stops
    // the save with its message.
    void enterMovesOnTheButtonSends_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("path");
        // The next text field, never the buttons and toggles between.
        QTest::newRow("event title") << "AddEvent" << QVariantMap() << "添加事件" << "事件标题" << "Exam day" << "事件描述"
                                     << "/api/event/create";
        QTest::newRow("custom information name") << "AddEvent" << QVariantMap() << "添加事件" << "信息名" << "gift" << "信息值"
                                                 << "/api/event/create";
        QTest::newRow("profile user name") << "EditProfile" << QVariantMap{{QStringLiteral("showProfileSection"), true}} << "资料修改"
                                           << "用户名" << "annie" << "邮箱" << "/api/auth/profile";
        // The last field of its form: Enter stays in it.
        QTest::newRow("feedback contact") << "Feedback" << QVariantMap{{QStringLiteral("title"), QStringLiteral("我要反馈")}} << "我要反馈"
                                          << "联系方式（选填）" << "13800138000" << "联系方式（选填）" << "/api/feedback";
    }
    void enterMovesOnTheButtonSends()
    {
        QFETCH(QString, route);
        QFETCH(QVariantMap, props);
        QFETCH(QString, page);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, next);
        QFETCH(QString, path);
        FullApp app(QStringLiteral("/"));
        // Replies for all three endpoints are scripted in every row, since each row sends to only
        // one of them.
        app.env.server.on(QStringLiteral("POST"), QStringLiteral("/api/event/create"),
                          [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"id", 9}, {"title", "t"}}); });
        app.env.server.on(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"),
                          [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"id", 12}, {"username", "annie"}}); });
        app.env.server.on(QStringLiteral("POST"), QStringLiteral("/api/feedback"),
                          [](const RecordedRequest &) { return ScriptedReply::json(200, Json{{"message", "ok"}}); });
        QVERIFY(app.activate());
        QVERIFY(app.open(route, props, page));
        // form is null on the profile and feedback routes, which have no EventFormState.
        EventFormState *form = findObject<EventFormState>(app.root());
        const bool customPair = field == QStringLiteral("信息名");
        // For the custom pair the title is set, so the only thing stopping a save is the
        // half-typed pair.
        if (customPair) {
            form->setTitle(QStringLiteral("考试"));
            form->addCustomField();
        } else if (route == QLatin1String("Feedback")) {
            QQuickItem *content = app.byName(QStringLiteral("feedbackContent"));
            QVERIFY(content);
            // Feedback content is filled in, so only the contact field is being tested.
            content->setProperty("text", QStringLiteral("应用很好用，谢谢"));
        }
        // Whether the form has started to send: each sets its flag at once when it does.
        QObject *state = form ? static_cast<QObject *>(form) : findInItems(app.root(), [](QObject *o) {
            return qmlTypeName(o) == QLatin1String("EditProfileScreenState") || qmlTypeName(o) == QLatin1String("FeedbackScreenState");
        });
        QVERIFY(state);
        // The screens use different flags for sending, so either flag counts.
        auto sending = [&] { return state->property("submitting").toBool() || state->property("loading").toBool(); };
        auto focusedName = [&] {
            QQuickItem *focused = app.window->activeFocusItem();
            QAccessibleInterface *iface = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
            return iface ? iface->text(QAccessible::Name) : QString();
        };

        // The field itself, not its label of the same name.
        QQuickItem *input = nullptr;
        // The role filter picks the EditableText over a label that carries the same name.
        QVERIFY2(waitFor([&] { return (input = app.byAccessibleName(QAccessible::EditableText, field)) != nullptr; }), qPrintable(field));
        input->forceActiveFocus();
        QCOMPARE(focusedName(), field);
        typeText(app.window, typed);
        // Return must only move focus: nothing is flagged as sending and the server has seen no
        // request.
        QTest::keyClick(app.window, Qt::Key_Return);
        QCOMPARE(focusedName(), next);
        QVERIFY(!sending());
        QCOMPARE(app.env.server.countTo(path), 0);

        if (customPair) {
            // Only the name typed: Ctrl+Enter stops at the pair and says what it needs.
            QTest::keyClick(app.window, Qt::Key_Return, Qt::ControlModifier);
            QVERIFY(!sending());
            QVERIFY(app.byAccessibleName(QStringLiteral("请输入信息值")));
            // The value is typed into whatever field holds focus after that message appears.
            typeText(app.window, QStringLiteral("scarf"));
            QQuickItem *button = app.byAccessibleName(QAccessible::Button, form->submitLabel());
            QVERIFY(button);
            // The save is pressed through the button's accessible action rather than a key.
            QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            QTest::keyClick(app.window, Qt::Key_Return, Qt::ControlModifier);
        }
        // Exactly one request must reach path, and it must carry the typed text.
        QVERIFY(waitFor([&] { return app.env.server.countTo(path) == 1; }));
        const QByteArray body = app.env.server.requestsTo(path).constFirst().body;
        QVERIFY2(body.contains(typed.toUtf8()), body.constData());
        if (customPair)
            QVERIFY2(body.contains("\"dataValue\":\"scarf\""), body.constData());
        // The sending flag must clear once the reply arrives.
        QVERIFY(waitFor([&] { return !sending(); }));
    }

    // Esc closes the dialog on top, then the page, and never the home screen.
    void escapeGoesBackOneStep()
    {
        FullApp app(QStringLiteral("/"));
        QVERIFY(app.activate());
        ListScreenState *list = app.loadedList();
        QVERIFY(list);
        QVERIFY(app.open(QStringLiteral("Feedback"), {{QStringLiteral("title"), QStringLiteral("我要反馈")}}, QStringLiteral("我要反馈")));
        // Depth 2 means the feedback page lies on top of home.
        QCOMPARE(app.env.navigator.depth(), 2);
        QTest::keyClick(app.window, Qt::Key_Escape);
        QVERIFY(waitFor([&] { return app.env.navigator.depth() == 1; }));
        QVERIFY(app.waitForPage(QStringLiteral("事件列表")));
        list->requestDelete(1);
        QVERIFY(app.waitForPopup(QStringLiteral("deleteDialog")));
        QTest::keyClick(app.window, Qt::Key_Escape);
        // The dialog counts as closed when it is neither found by name nor reported as showing.
        QVERIFY(waitFor([&] { return !app.byName(QStringLiteral("deleteDialog")) && !app.popupShowing(QStringLiteral("deleteDialog")); }));
        // The key is handled at once: with nothing above the home screen it does nothing.
        QTest::keyClick(app.window, Qt::Key_Escape);
        // A third Esc leaves depth at 1, and the list screen is still there.
        QCOMPARE(app.env.navigator.depth(), 1);
        QVERIFY(findObject<ListScreenState>(app.root()));
    }

    // Arrow keys move through the tab bar, the event list and the calendar grid.
    void arrowKeysMoveThroughListsAndGrids()
    {
        FullApp app(QStringLiteral("/"));
        QVERIFY(app.activate());
        ListScreenState *list = app.loadedList();
        QVERIFY(list);
        QVERIFY(nextFrame(app.window));

        // The list: Down to the first card, Down again, Enter opens that event.
        auto *events = app.byAccessibleName(QStringLiteral("事件列表"));
        QVERIFY(events);
        events->forceActiveFocus();
        QTest::keyClick(app.window, Qt::Key_Down);
        QTest::keyClick(app.window, Qt::Key_Down);
        QTest::keyClick(app.window, Qt::Key_Return);
        QVERIFY(waitFor([&] { return app.env.navigator.depth() == 2; }));
        // The second card opens the event with id 2, which the opened page receives as its "event"
        // property.
        QCOMPARE(app.env.navigator.topProps().value(QStringLiteral("event")).value<Event>().id, std::optional<qint64>(2));
        app.env.navigator.pop();
        QVERIFY(waitFor([&] { return app.env.navigator.depth() == 1; }));
        QVERIFY(app.waitForPage(QStringLiteral("事件列表")));

        // The tab bar: Right twice lands on 日历.
        auto *bar = app.byAccessibleName(QStringLiteral("底部导航"));
        QVERIFY(bar);
        bar->forceActiveFocus();
        QTest::keyClick(app.window, Qt::Key_Right);
        QTest::keyClick(app.window, Qt::Key_Right);
        QCOMPARE(app.home()->selectedIndex(), 2);
        CalendarScreenState *calendar = app.wait<CalendarScreenState>();
        QVERIFY(calendar);
        QVERIFY(app.waitForPage(QStringLiteral("日历")));
        QVERIFY(nextFrame(app.window));

        // The grid: from today, Right, Down and Up move by a day and a week.
        const QString before = calendar->dayTitle();
        // The grid is found as a Tab-focusable item whose accessible role is Table.
        auto *grid = qobject_cast<QQuickItem *>(findInItems(app.root(), [](QObject *o) {
            auto *item = qobject_cast<QQuickItem *>(o);
            return item && item->activeFocusOnTab() && QAccessible::queryAccessibleInterface(item)
                && QAccessible::queryAccessibleInterface(item)->role() == QAccessible::Table;
        }));
        QVERIFY(grid);
        grid->forceActiveFocus();
        // Right then Left, and Down then Up, cancel out, so the day title returns to where it
        // started. A single Down then moves a week and changes it.
        QTest::keyClick(app.window, Qt::Key_Right);
        QTest::keyClick(app.window, Qt::Key_Down);
        QTest::keyClick(app.window, Qt::Key_Up);
        QTest::keyClick(app.window, Qt::Key_Left);
        QCOMPARE(calendar->dayTitle(), before);
        QTest::keyClick(app.window, Qt::Key_Down);
        QVERIFY(calendar->dayTitle() != before);
    }

    // Text grows with the application font against the system's, times the
    // setting, within what a phone screen can hold.
    void textScaleFollowsTheApplicationFont_data()
    {
        QTest::addColumn<qreal>("appPoints");
        QTest::addColumn<int>("appPixels");
        QTest::addColumn<qreal>("systemPoints");
        QTest::addColumn<int>("systemPixels");
        QTest::addColumn<qreal>("setting");
        QTest::addColumn<qreal>("factor");
        // Rows give each font in points or in pixels, with -1 for the unused unit. For example, 13
        // points against 10 gives 1.3, and 26 pixels against 20 also gives 1.3.
        QTest::newRow("the system's size") << 10.0 << -1 << 10.0 << -1 << 1.0 << 1.0;
        QTest::newRow("30 % larger") << 13.0 << -1 << 10.0 << -1 << 1.0 << 1.3;
        QTest::newRow("sizes in pixels") << -1.0 << 26 << -1.0 << 20 << 1.0 << 1.3;
        // When one font is in points and the other in pixels there is no common unit, so the row
        // expects 1.0.
        QTest::newRow("points against pixels: no basis") << 13.0 << -1 << -1.0 << 20 << 1.0 << 1.0;
        QTest::newRow("the setting multiplies") << 10.0 << -1 << 10.0 << -1 << 1.5 << 1.5;
        // 40 against 10 is 4, and the row expects the cap of 2.0. 5 against 10 is 0.5, and the
        // next row expects the floor of 0.75.
        QTest::newRow("at most twice") << 40.0 << -1 << 10.0 << -1 << 1.0 << 2.0;
        QTest::newRow("at least three quarters") << 5.0 << -1 << 10.0 << -1 << 1.0 << 0.75;
    }
    void textScaleFollowsTheApplicationFont()
    {
        QFETCH(qreal, appPoints);
        QFETCH(int, appPixels);
        QFETCH(qreal, systemPoints);
        QFETCH(int, systemPixels);
        QFETCH(qreal, setting);
        QFETCH(qreal, factor);
        // A positive point size sets points. Otherwise the pixel size is set, matching how the
        // rows mark the unused unit with -1.
        auto font = [](qreal points, int pixels) {
            QFont f;
            if (points > 0)
                f.setPointSizeF(points);
            else
                f.setPixelSize(pixels);
            return f;
        };
        // QCOMPARE on qreal values compares fuzzily, so 13.0/10.0 matches the expected 1.3.
        QCOMPARE(TextScale::factorFor(font(appPoints, appPixels), font(systemPoints, systemPixels), setting), factor);
    }

    // Enlarging the application font while the app runs scales the text at once.
    void textScaleFollowsFontChanges()
    {
        const QFont before = QGuiApplication::font();
        TextScale scale;
        QSignalSpy changed(&scale, &TextScale::factorChanged);
        const qreal start = scale.factor();
        QFont larger = before;
        // The new size is 1.3 times the system's general font, so the expected factor is 1.3.
        larger.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF() * 1.3);
        QGuiApplication::setFont(larger);
        // Exactly one factorChanged must arrive from the one font change.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(scale.factor(), 1.3);
        QVERIFY(start != scale.factor());
        // The application font is put back for the tests that follow.
        QGuiApplication::setFont(before);
    }
};

int main(int argc, char *argv[])
{
    // QGuiApplication must exist before the test object and any QML engine are created.
    QGuiApplication app(argc, argv);
    AccessibilityTest test;
    // Records the source directory so that data files can be found relative to this source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
