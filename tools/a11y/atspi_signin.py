"""Signs the demo account in through AT-SPI only, as a screen reader would.

Prints the login screen's accessibility tree first; exits non-zero when a
step cannot be done through the tree (run by tools/a11y/atspi-check.sh).
"""
import subprocess
import sys
import time

import pyatspi

MOBILE, PASSWORD = "13800138000", "demo1234"


def app_root(timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name in ("vantelo", "Vantelo"):
                return app
        time.sleep(0.5)
    sys.exit("no application named vantelo on the accessibility bus")


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def dump(root):
    for node, depth in walk(root):
        states = node.getState()
        marks = [n for n, s in (("focusable", pyatspi.STATE_FOCUSABLE), ("checked", pyatspi.STATE_CHECKED),
                                ("selected", pyatspi.STATE_SELECTED), ("disabled", None)) if s and states.contains(s)]
        if not states.contains(pyatspi.STATE_ENABLED) and node.getRole() != pyatspi.ROLE_FRAME:
            marks.append("disabled")
        if not states.contains(pyatspi.STATE_SHOWING):
            continue
        extra = " (%s)" % node.description if node.description else ""
        print("%s%s \"%s\"%s %s" % ("  " * depth, node.getRoleName(), node.name, extra, " ".join(marks)))


def find(root, role, name, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        for node, _ in walk(root):
            if node.getRole() == role and node.name == name:
                return node
        time.sleep(0.3)
    dump(root)
    sys.exit("not in the tree: %s \"%s\"" % (pyatspi.Role(role), name))


def find_password(root, hint, timeout=10.0):
    # Qt 6.4 gives password fields no name over AT-SPI; the description says what it is.
    end = time.time() + timeout
    while time.time() < end:
        for node, _ in walk(root):
            if node.getRole() == pyatspi.ROLE_PASSWORD_TEXT and hint in (node.name, node.description):
                return node
        time.sleep(0.3)
    sys.exit("not in the tree: password text \"%s\"" % hint)


def act(node, *names):
    action = node.queryAction()
    available = [action.getName(i) for i in range(action.nActions)]
    for i, n in enumerate(available):
        if n.lower() in names:
            action.doAction(i)
            return
    sys.exit("\"%s\" offers no %s action (has %s)" % (node.name, "/".join(names), available))


def main():
    app = app_root()
    window = find(app, pyatspi.ROLE_FRAME, "Vantelo")
    time.sleep(1.0)
    dump(window)
    sign_in(window)
    print("signed in through AT-SPI: the home screen's tabs are in the tree")


def sign_in(window):
    # Xvfb runs no window manager: give the window the X keyboard focus once,
    # as a desktop would, so that typed keys reach it.
    subprocess.run(["xdotool", "search", "--name", "^Vantelo$", "windowfocus"], check=False)
    mobile = find(window, pyatspi.ROLE_TEXT, "请输入手机号")
    password = find_password(window, "请输入密码")
    for field, text in ((mobile, MOBILE), (password, PASSWORD)):
        try:
            field.queryEditableText().setTextContents(text)
        except NotImplementedError:
            # Qt 6.4 offers no editable-text interface: focus the field through
            # its action and type, as a screen reader's user does.
            act(field, "setfocus")
            time.sleep(0.3)
            pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
            time.sleep(0.5)
    typed = mobile.queryText().getText(0, -1)
    if typed != MOBILE:
        sys.exit("the mobile field holds \"%s\" after typing" % typed)
    box = find(window, pyatspi.ROLE_CHECK_BOX, "同意用户协议和隐私政策")
    act(box, "toggle", "press")
    time.sleep(0.3)
    button = find(window, pyatspi.ROLE_PUSH_BUTTON, "登 录")
    if not button.getState().contains(pyatspi.STATE_ENABLED):
        sys.exit("登 录 stays disabled after the agreement box was toggled")
    act(button, "press")
    find(window, pyatspi.ROLE_PAGE_TAB, "首页", timeout=20.0)


if __name__ == "__main__":
    main()
