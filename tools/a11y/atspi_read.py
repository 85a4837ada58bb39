"""A screen reader's pass over the main screens, through AT-SPI only.

Signs the demo account in, then opens the event list, an event's detail with
its reminder history, the calendar, an article, the profile, the membership
page, the SMS history, a recharge through the QR dialog to its result page and
the recharge history, pressing only what a screen reader presses. For each it
prints what a screen reader reads, in tree order (role, name, description),
and it prints every alert the app raises on the way (the announcements).
Run by tools/a11y/atspi-check.sh with "read"; the development service pays
QR orders by itself there (--auto-pay).
"""
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

import atspi_signin as base

heard = []


def on_event(event):
    source = event.source
    try:
        role = source.getRole()
    except Exception:  # the object went away already
        return
    if role == pyatspi.ROLE_ALERT and event.type.startswith("object:state-changed:showing") and event.detail1 == 1:
        heard.append(source.name)
        print("  [heard] %s" % source.name)


def pump(seconds):
    """Lets the app work and the queued AT-SPI events arrive."""
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < end:
        while context.iteration(False):
            pass
        time.sleep(0.05)


def showing(node):
    # Qt 6.4 marks what is scrolled out of the window invisible: a screen
    # reader reaches it once the view is scrolled (its "Scroll Down" action).
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def nodes(window):
    for node, depth in base.walk(window):
        if node is not None and showing(node):
            yield node, depth


def find(window, test, timeout=15.0, what=""):
    end = time.time() + timeout
    while time.time() < end:
        for node, _ in nodes(window):
            try:
                if test(node):
                    return node
            except Exception:
                pass
        pump(0.3)
    raise LookupError("not on screen: %s" % what)


def named(role, name=None, prefix=None, contains=None):
    def test(node):
        if node.getRole() != role:
            return False
        if name is not None:
            return node.name == name
        if prefix is not None:
            return node.name.startswith(prefix)
        return contains in node.name or contains in (node.description or "")
    return test


def press(node):
    base.act(node, "press", "toggle")
    pump(0.8)


def scroll(window, direction):
    """Scrolls the views on screen one step as a screen reader does
    ("scroll down" or "scroll up"); whether there was one to scroll."""
    moved = False
    for node, _ in nodes(window):
        try:
            action = node.queryAction()
        except NotImplementedError:
            continue
        for i in range(action.nActions):
            if action.getName(i).lower() == direction:
                action.doAction(i)
                moved = True
    pump(0.5)
    return moved


def read(window, title):
    """Prints what a screen reader reads of the screen: every item on screen
    with something to say, in the order of the tree; then scrolls on with
    the views' own scroll action and reads what came into view, until
    nothing new appears."""
    print("=== %s" % title)
    said = set()
    for _ in range(12):
        fresh = 0
        for node, depth in nodes(window):
            if node.getRole() == pyatspi.ROLE_FRAME or not (node.name or node.description):
                continue
            line = "%s: %s%s" % (node.getRoleName(), node.name, " — %s" % node.description if node.description else "")
            if line in said:
                continue
            said.add(line)
            fresh += 1
            print("%s%s" % ("  " * min(depth, 6), line))
        if not fresh or not scroll(window, "scroll down"):
            break
    for _ in range(12):  # back to the top, where the next step starts
        scroll(window, "scroll up")
    return said


def back(window):
    press(find(window, named(pyatspi.ROLE_PUSH_BUTTON, name="返回"), what="返回"))


def step(window, name, action):
    try:
        action()
    except Exception as error:  # one screen failing does not hide the others
        print("!!! %s: %s" % (name, error))
        for _ in range(2):  # back to the home screen for the next one
            try:
                back(window)
            except Exception:
                break
        return False
    return True


def main():
    app = base.app_root()
    # Ask the app each time: pages come and go under the same objects.
    app.set_cache_mask(Atspi.Cache.NONE)
    window = base.find(app, pyatspi.ROLE_FRAME, "Vantelo")
    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing")
    pump(1.0)
    base.sign_in(window)
    pump(1.5)
    failures = 0

    def event_list():
        find(window, named(pyatspi.ROLE_LIST_ITEM, name="妈妈的生日"), what="the list's cards")
        read(window, "事件列表")

    def detail():
        press(find(window, named(pyatspi.ROLE_LIST_ITEM, name="妈妈的生日"), what="card 妈妈的生日"))
        find(window, named(pyatspi.ROLE_PAGE_TAB, name="事件详情"), what="the detail page")
        pump(1.5)
        if not any("短信已送达" in line for line in read(window, "事件详情")):
            raise LookupError("the history's record was not read")
        # A copy says so: the snack-bar is an alert.
        press(find(window, named(pyatspi.ROLE_PUSH_BUTTON, prefix="按天计时"), what="按天计时"))
        pump(1.0)
        back(window)

    def open_and_read(role, name, ready, title, leave=True):
        """Presses a tab or button, waits for what shows the screen is there, reads it."""
        press(find(window, named(role, name=name), what=name))
        find(window, ready, what=title)
        pump(1.0)
        read(window, title)
        if leave:
            back(window)

    def calendar():
        open_and_read(pyatspi.ROLE_PAGE_TAB, "日历", named(pyatspi.ROLE_HEADING, contains="的事件"), "日历", leave=False)

    def article():
        press(find(window, named(pyatspi.ROLE_PAGE_TAB, name="教程"), what="tab 教程"))
        press(find(window, named(pyatspi.ROLE_PUSH_BUTTON, prefix="打开文章："), what="an article"))
        find(window, lambda n: n.getRole() == pyatspi.ROLE_PARAGRAPH, what="the article's paragraphs")
        read(window, "文章")
        back(window)

    def profile():
        open_and_read(pyatspi.ROLE_PAGE_TAB, "我的", named(pyatspi.ROLE_LABEL, prefix="短信剩余条数"), "我的", leave=False)

    def membership():
        open_and_read(pyatspi.ROLE_PUSH_BUTTON, "会员续期", named(pyatspi.ROLE_RADIO_BUTTON, prefix="选择"), "VIP会员续期")

    def sms_records():
        open_and_read(pyatspi.ROLE_PUSH_BUTTON, "短信记录", named(pyatspi.ROLE_LIST_ITEM, contains="妈妈的生日"), "短信记录")

    def recharge():
        press(find(window, named(pyatspi.ROLE_PUSH_BUTTON, name="充值短信条数"), what="充值短信条数"))
        find(window, named(pyatspi.ROLE_RADIO_BUTTON, prefix="选择"), what="the packs")
        read(window, "余额充值")
        press(find(window, named(pyatspi.ROLE_PUSH_BUTTON, name="立即充值"), what="立即充值"))
        find(window, named(pyatspi.ROLE_LABEL, prefix="等待支付结果"), what="the QR code's wait")
        read(window, "支付宝扫码支付")
        # The development service pays the order by itself after a few seconds.
        find(window, named(pyatspi.ROLE_HEADING, name="支付成功"), timeout=30.0, what="the result page")
        pump(1.0)
        read(window, "支付结果")
        press(find(window, named(pyatspi.ROLE_PUSH_BUTTON, name="查看充值记录"), what="查看充值记录"))
        find(window, named(pyatspi.ROLE_LIST_ITEM, contains="短信充值"), what="a recharge record")
        read(window, "充值记录")
        back(window)

    for name, action in (("list", event_list), ("detail", detail), ("calendar", calendar), ("article", article),
                         ("profile", profile), ("membership", membership), ("sms records", sms_records),
                         ("recharge", recharge)):
        if not step(window, name, action):
            failures += 1
    print("=== heard on the way: %s" % (" | ".join(heard) if heard else "nothing"))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
