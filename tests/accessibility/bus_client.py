#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the program through the accessibility bus and the keyboard alone.

Run by scripts/a11y-tests.sh inside a private session bus, on a virtual
display, with the program's folder prepared:

  bus_client.py EXE WORKDIR

WORKDIR holds opened.txt (the addresses a stand-in xdg-open received) and
app.log. Checks, for the main window and the two theme dialogs, that every
control one can act on has a role, a name and can take the focus; then
reaches the picture buttons, the promotion panel and the site link with Tab,
acts on them with Space or Enter and checks what a click does; opens the two
context menus with the Menu key (and Shift+F10). Exit status 0 when all pass.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

EXE, WORK = sys.argv[1], sys.argv[2]
OPENED = os.path.join(WORK, "opened.txt")
CAPTION = "Gestion de fonds d'écran Ombrelune 1.3 - "
HOME_URL_PART = "ombrelune"
WALLPAPER_PAGE_PART = "fonds-ecran.html"

# Roles of controls a user acts on (their items, scroll bars and menu items
# are reached through the list or menu).
ACTIONABLE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK, pyatspi.ROLE_COMBO_BOX,
}

failures = []
started = time.monotonic()


def log(message):
    print(f"[{time.monotonic() - started:5.1f} s] {message}", flush=True)


def check(condition, message):
    log(("ok    " if condition else "FAIL  ") + message)
    if not condition:
        failures.append(message)
    return condition


# Popup menus are not among the application's windows: they are known from
# the events they send when they open.
popups = []


def on_event(event):
    try:
        if event.source is not None and event.source.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU, pyatspi.ROLE_WINDOW):
            popups.append(event.source)
    except Exception:
        pass


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def poll(what, seconds=10, interval=0.1):
    """Calls what() until it returns something true; None when time is up."""
    end = time.monotonic() + seconds
    while True:
        pump()
        try:
            value = what()
        except Exception:  # a node that went away between two calls
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(interval)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def states(node):
    return node.getState()


def showing(node):
    s = states(node)
    return s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "ShuffleBackdrop":
            # Always ask the program: events are not read here, so a cache
            # would go stale.
            app.set_cache_mask(Atspi.Cache.NONE)
            return app
    return None


def windows():
    app = application()
    if app is None:
        return []
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def window_named(predicate):
    for w in windows():
        if w is not None and predicate(w.name) and states(w).contains(pyatspi.STATE_SHOWING):
            return w
    return None


def main_window():
    return window_named(lambda n: n.startswith(CAPTION))


def find(root, role=None, name=None):
    for node in walk(root):
        if (role is None or node.getRole() == role) and (name is None or node.name == name) and showing(node):
            return node
    return None


# A list's current item says "focused" whether or not the list has the focus.
NOT_FOCUS_HOLDERS = {pyatspi.ROLE_FRAME, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL}


def focused(root):
    for node in walk(root):
        if node.getRole() not in NOT_FOCUS_HOLDERS and states(node).contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def describe(node):
    return f"{node.getRoleName()} \"{node.name}\""


def check_controls(window, title):
    """Every shown control one can act on: a role, a name, focusable."""
    seen = []
    for node in walk(window):
        if node.getRole() not in ACTIONABLE or not showing(node):
            continue
        seen.append(node)
        problems = []
        if not node.name.strip():
            problems.append("no name")
        if not states(node).contains(pyatspi.STATE_FOCUSABLE):
            problems.append("cannot take the focus")
        check(not problems, f"{title}: {describe(node)}" + (f" ({', '.join(problems)})" if problems else ""))
    check(bool(seen), f"{title}: controls found ({len(seen)})")
    return seen


def tab_to(window, role, name, limit=40):
    """Presses Tab until the named control has the focus."""
    for _ in range(limit):
        now = focused(window)
        if now is not None and now.getRole() == role and now.name == name:
            return now
        before = (now.getRole(), now.name) if now is not None else None
        key("Tab")
        poll(lambda: (lambda f: f is not None and (f.getRole(), f.name) != before)(focused(window)), 1, 0.05)
    return None


def opened():
    try:
        with open(OPENED, encoding="utf-8") as f:
            return f.read().split("\n")
    except FileNotFoundError:
        return []


def root_pixmap():
    out = subprocess.run(["xprop", "-root", "_XROOTPMAP_ID"], capture_output=True, text=True).stdout
    return "" if "not found" in out or "#" not in out else out.strip()


def menu_with(item):
    """The shown menu item of that name, in a menu bar's menu or a popup."""
    for w in windows() + popups[-10:]:
        if w is None:
            continue
        for node in walk(w):
            if node.getRole() == pyatspi.ROLE_MENU_ITEM and node.name == item and showing(node):
                return node
    return None


def run():
    main = poll(main_window, 30, 0.2)
    if not check(main is not None, "the main window is on the bus"):
        return
    log(f"main window: {describe(main)}")
    check(main.name == CAPTION + "Essai", "the caption names the theme")
    controls = check_controls(main, "main window")
    for node in controls:
        log(f"   {node.getRoleName():12} {node.name!r}  {node.description!r}")

    images = find(main, pyatspi.ROLE_LIST, "3 images sont disponibles dans le thème actuel.")
    check(images is not None, "the image list is named by its count line")
    preview = find(main, pyatspi.ROLE_IMAGE, "Aperçu de l'image")
    check(preview is not None, "the preview is announced")

    # Focus starts on the first control of the fixed order.
    first = poll(lambda: focused(main), 10)
    check(first is not None and first.name == "Quitter",
          f"the focus starts on \"Quitter\" ({describe(first) if first is not None else 'nothing'})")

    # "Changer maintenant": a wallpaper on the root window to remove later.
    check(root_pixmap() == "", "no wallpaper on the root window yet")
    key("Tab")
    change = poll(lambda: (lambda f: f if f is not None and f.name == "Changer maintenant" else None)(focused(main)), 5)
    check(change is not None, "Tab reaches \"Changer maintenant\"")
    key("space")
    check(poll(root_pixmap, 15) is not None, "\"Changer maintenant\" puts a wallpaper on the root window")

    # The slideshow button: Space runs the slideshow, which previews the
    # images in turn (the preview's description names each one).
    slideshow = tab_to(main, pyatspi.ROLE_PUSH_BUTTON, "Fait défiler les images du thème actuel.")
    if check(slideshow is not None, "Tab reaches the slideshow button"):
        key("space")
        shown = set()

        def all_shown():
            d = preview.description
            for name in ("a.jpg", "b.jpg", "c.jpg"):
                if d.endswith(name):
                    shown.add(name)
            return len(shown) == 3
        check(poll(all_shown, 20, 0.05), f"the slideshow shows every image in turn (seen: {sorted(shown)})")
        check("Taille originale : 64x48" in preview.description, f"the preview tells size and folder: {preview.description!r}")
        # Shift+F10 and the Menu key open its menu.
        for keys in (["shift+F10"], ["Menu"]):
            key(*keys)
            item = poll(lambda: menu_with("Définir le temps d'attente"), 5)
            check(item is not None, f"{'+'.join(keys)} opens the slideshow button's menu")
            key("Escape")
            poll(lambda: menu_with("Définir le temps d'attente") is None, 5)

    # The promotion panel: Enter asks for the wallpaper page.
    panel = tab_to(main, pyatspi.ROLE_LINK, "Télécharger d'autres fonds d'écran gratuitement")
    if check(panel is not None, "Tab reaches the promotion panel"):
        key("Return")
        check(poll(lambda: any(WALLPAPER_PAGE_PART in line for line in opened()), 10), "Enter on the panel opens the wallpaper page")

    # Remove, then default wallpaper.
    remove = tab_to(main, pyatspi.ROLE_PUSH_BUTTON, "Enlève le papier peint")
    if check(remove is not None, "Tab reaches the remove button"):
        key("space")
        check(poll(lambda: root_pixmap() == "", 10), "Space on the remove button removes the wallpaper")
    default = tab_to(main, pyatspi.ROLE_PUSH_BUTTON, "Met le papier peint par défaut")
    if check(default is not None, "Tab reaches the default-wallpaper button"):
        key("Return")
        check(poll(root_pixmap, 15) is not None, "Enter on the default-wallpaper button sets the default wallpaper")
        key("Menu")
        item = poll(lambda: menu_with("Définir le papier peint par défaut"), 5)
        check(item is not None and menu_with("Aperçu") is not None, "the Menu key opens the default wallpaper's menu")
        key("Escape")
        poll(lambda: menu_with("Aperçu") is None, 5)

    # The site link.
    link = tab_to(main, pyatspi.ROLE_LINK, "Ombrelune")
    if check(link is not None, "Tab reaches the site link"):
        key("space")
        check(poll(lambda: any(HOME_URL_PART in line and WALLPAPER_PAGE_PART not in line for line in opened()), 10),
              "Space on the site link opens the home page")

    # Another theme through the keyboard: the caption and the count follow.
    themes = tab_to(main, pyatspi.ROLE_LIST, "Thème actuel")
    if check(themes is not None, "Tab reaches the theme list"):
        key("Up")  # "Autre" is listed first
        check(poll(lambda: main.name == CAPTION + "Autre", 10), f"the caption follows the theme: {main.name!r}")
        check(poll(lambda: find(main, pyatspi.ROLE_LIST, "1 image est disponible dans le thème actuel."), 10) is not None,
              "the image list's name follows the count")
        key("Down")
        check(poll(lambda: main.name == CAPTION + "Essai", 10), "back to the first theme")

    # The folder dialog, from its button.
    manage = tab_to(main, pyatspi.ROLE_PUSH_BUTTON, "Gérer les répertoires d'images")
    if check(manage is not None, "Tab reaches \"Gérer les répertoires d'images\""):
        key("space")
        check_dialog("Gestion des répertoires d'images", "folder dialog", "Fermer")

    # The add-theme dialog, from the menu bar (F10, then the "Thème" menu).
    main = poll(main_window, 10)
    if main is not None:
        poll(lambda: focused(main), 5)
        key("F10")
        check(poll(lambda: menu_with("Quitter"), 5) is not None, "F10 opens the menu bar")
        key("Right")
        add = poll(lambda: menu_with("Ajouter un nouveau thème"), 5)
        if check(add is not None, "Right goes to the \"Thème\" menu"):
            key("Return")
            check_dialog("Ajouter un thème", "add-theme dialog", "Annuler")


def check_dialog(title, what, close_button):
    """A dialog just asked for: it opens, its controls pass, and its button
    reached with Tab closes it and brings the main window back."""
    dialog = poll(lambda: window_named(lambda n: n == title), 10)
    if not check(dialog is not None, f"the {what} opens"):
        return
    for node in check_controls(dialog, what):
        log(f"   {node.getRoleName():12} {node.name!r}  {node.description!r}")
    button = tab_to(dialog, pyatspi.ROLE_PUSH_BUTTON, close_button)
    if check(button is not None, f"Tab reaches \"{close_button}\""):
        key("space")
        check(poll(main_window, 10) is not None, f"\"{close_button}\" brings the main window back")


def main():
    env = dict(os.environ)
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The registry answers once the accessibility bus is up.
    if not poll(lambda: subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                       capture_output=True).returncode == 0, 15):
        print("FAIL the accessibility bus did not start")
        return 1
    pyatspi.Registry.registerEventListener(on_event, "window:create", "window:activate",
                                           "object:state-changed:showing", "object:state-changed:visible")
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    with open(os.path.join(WORK, "app.log"), "w") as out:
        app = subprocess.Popen([EXE], env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        run()
    finally:
        app.terminate()
        try:
            app.wait(5)
        except subprocess.TimeoutExpired:
            app.kill()
        launcher.terminate()
    log(f"{len(failures)} failure(s)")
    for f in failures:
        print("  FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
