#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Shows wallpapers through the program on real desktops, each started here
under Xvfb (sway, and GNOME's and Plasma's Wayland sessions: headless), and
checks every step twice: on screen (the pixels of a screenshot) and in the
desktop's own stored setting.

Run by scripts/desktop-tests.sh once it has installed the desktops and built
the program:
  desktoptests.py --check-args [DESKTOP...]   usage and names only
  desktoptests.py [DESKTOP...]                the run
Environment: SB_DESK_OUT (results, failures' screenshots and logs),
SB_DESK_EXE (the program), SB_DESK_FORMS (form-points.json of its build),
SB_DESK_WAIT (seconds a step may take to show, default 15), SB_DESK_STARTED
(when the run began, date +%s%N).
"""

import glob
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse
from dataclasses import dataclass, field
from typing import Callable, Optional

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import probe  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PY = '/usr/bin/python3'  # Debian's, with python3-xlib
CAPTION = "Gestion de fonds d'écran Ombrelune 1.3 - Essai"
PROMOTION_GREEN = '#C0DCC0'  # the promotion panel's own colour


# ---- the desktops' stored settings --------------------------------------------
def run_text(args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
    return r.stdout.decode('utf-8', errors='replace').strip()


def gvariant_string(text):
    """The string in gsettings' output ('…' with backslash escapes)."""
    text = text.strip()
    if len(text) >= 2 and text[0] in '\'"' and text[-1] == text[0]:
        text = text[1:-1]
    return re.sub(r'\\(.)', r'\1', text)


def uri_path(value):
    if value.startswith('file://'):
        return urllib.parse.unquote(urllib.parse.urlsplit(value).path)
    return value


def kconfig_unescape(v):
    repl = {'s': ' ', 't': '\t', 'n': '\n', 'r': '\r', '\\': '\\', ';': ';', ',': ','}
    return re.sub(r'\\x([0-9a-fA-F]{2})|\\(.)',
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else repl.get(m.group(2), m.group(2)), v)


def qsettings_value(v):
    v = v.strip()
    if len(v) >= 2 and v[0] == '"' and v[-1] == '"':
        v = v[1:-1]
    return re.sub(r'\\x([0-9a-fA-F]{1,4})|\\(.)',
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else m.group(2), v)


def ini_sections(path):
    """{section: {key: raw value}}; KConfig's nested [a][b] headers stay joined."""
    sections = {}
    current = None
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('['):
                current = sections.setdefault(line, {})
            elif current is not None and '=' in line:
                k, _, v = line.partition('=')
                current[k.strip()] = v
    return sections


# Each reader lists the places the desktop keeps a wallpaper:
# (label, path or '', mode, cleared).
def gsettings_reader(schema, key='picture-uri', dark=False):
    def read(s):
        value = gvariant_string(run_text(['gsettings', 'get', schema, key]))
        mode = gvariant_string(run_text(['gsettings', 'get', schema, 'picture-options']))
        entries = [(key, uri_path(value), mode, mode == 'none' or value == '')]
        if dark:
            d = gvariant_string(run_text(['gsettings', 'get', schema, 'picture-uri-dark']))
            entries.append(('picture-uri-dark', uri_path(d), mode, mode == 'none' or d == ''))
        return entries
    return read


def xfconf_stored(s):
    entries = []
    for p in run_text(['xfconf-query', '-c', 'xfce4-desktop', '-l']).splitlines():
        if not p.endswith('/last-image'):
            continue
        base = p[:-len('last-image')]
        path = run_text(['xfconf-query', '-c', 'xfce4-desktop', '-p', p])
        style = run_text(['xfconf-query', '-c', 'xfce4-desktop', '-p', base + 'image-style'])
        entries.append((p, path, style, style == '0'))
    return entries


def pcmanfm_qt_stored(s):
    conf = os.path.join(os.environ['XDG_CONFIG_HOME'], 'pcmanfm-qt/lxqt/settings.conf')
    if not os.path.exists(conf):
        return []
    desk = ini_sections(conf).get('[Desktop]', {})
    path = qsettings_value(desk.get('Wallpaper', ''))
    mode = qsettings_value(desk.get('WallpaperMode', ''))
    # "none" is what pcmanfm-qt stores after any --wallpaper-mode: a mode to
    # report, not a removal.
    return [('settings.conf', path, mode, mode == 'color' or path == '')]


def pcmanfm_reader(profile):
    def read(s):
        # pcmanfm keeps one file per monitor in the profile it runs with.
        conf = os.path.join(os.environ['XDG_CONFIG_HOME'], 'pcmanfm', profile, 'desktop-items-0.conf')
        if not os.path.exists(conf):
            return []
        desk = ini_sections(conf).get('[*]', {})
        path = desk.get('wallpaper', '')
        mode = desk.get('wallpaper_mode', '')
        return [('desktop-items-0.conf', path, mode, mode == 'color' or path == '')]
    return read


def plasma_stored(s):
    conf = os.path.join(os.environ['XDG_CONFIG_HOME'], 'plasma-org.kde.plasma.desktop-appletsrc')
    if not os.path.exists(conf):
        return []
    secs = ini_sections(conf)
    entries = []
    for name, keys in secs.items():
        m = re.fullmatch(r'\[Containments\]\[(\d+)\]', name)
        # Desktops (planar), not panels nor the panel's system tray.
        if not m or 'wallpaperplugin' not in keys or keys.get('formfactor', '0') != '0':
            continue
        plugin = keys['wallpaperplugin']
        img = secs.get('%s[Wallpaper][org.kde.image][General]' % name, {})
        path = uri_path(kconfig_unescape(img.get('Image', '')))
        # Plasma leaves out a value equal to its default (2, fill).
        mode = img.get('FillMode', '2')
        entries.append(('containment %s' % m.group(1), path if plugin == 'org.kde.image' else '',
                        mode, plugin != 'org.kde.image'))
    return entries


def marked_processes(mark):
    """Process ids whose environment holds this run's mark."""
    me = os.getpid()
    for env_file in glob.glob('/proc/[0-9]*/environ'):
        pid = int(env_file.split('/')[2])
        try:
            with open(env_file, 'rb') as f:
                env = f.read().split(b'\0')
        except OSError:
            continue
        if pid != me and ('SB_DESK_RUN=' + mark).encode() in env:
            yield pid


def swaybg_stored(s):
    entries = []
    # Only the swaybg of this run's sway.
    for pid in marked_processes(s.mark):
        try:
            with open('/proc/%d/cmdline' % pid, 'rb') as f:
                argv = [a.decode('utf-8', errors='replace') for a in f.read().split(b'\0')[:-1]]
        except OSError:
            continue
        if not argv or os.path.basename(argv[0]) != 'swaybg':
            continue
        opts = {}
        i = 1
        while i < len(argv) - 1:
            if argv[i].startswith('-'):
                opts[argv[i]] = argv[i + 1]
                i += 2
            else:
                i += 1
        path = opts.get('-i', opts.get('--image', ''))
        mode = opts.get('-m', opts.get('--mode', ''))
        entries.append(('swaybg %d' % pid, path, mode, path == '' or mode == 'solid_color'))
    return entries


GNOME_MODES = dict(stretch='stretched', tile='wallpaper', center='centered', fill='zoom', fit='scaled')
SWAYBG_MODES = dict(stretch='stretch', tile='tile', center='center', fill='fill', fit='fit')
PCMANFM_MODES = dict(stretch='stretch', tile='tile', center='center', fill='crop', fit='fit')
MUTTER_TILE = "%s draws 'wallpaper' as one magnified tile, not tiles from the corner"


# ---- the desktops ---------------------------------------------------------------
@dataclass
class Desktop:
    name: str
    help: str
    # Starts the desktop and waits until it is ready; False when it is not.
    start: Callable
    # The program's environment: a value, or None to leave it unset.
    app_env: dict
    # The desktop's own setting: a reader and its names of the five modes;
    # None: the program's own root setter (the X11 root pixmap is read).
    stored: Optional[Callable] = None
    modes: dict = field(default_factory=dict)
    # Steps the desktop itself draws otherwise, with a right stored setting.
    known: dict = field(default_factory=dict)
    monitors: str = '1024x768+0+0'
    excluded: tuple = ()          # screen areas the desktop draws over
    tile: str = 'tile'            # where its tiles start
    stored_wait: int = 3          # seconds its setting may take
    # The program must say that the desktop does not show its wallpaper.
    box: bool = False
    # Started only after the first change.
    late_start: Optional[Callable] = None
    # Handed the screen already laid out, always stretched.
    laid_out: bool = False
    # Runs the steps of every picture kind, not only JPEG and BMP.
    kinds: bool = False
    # Only these steps (a desktop that repeats another's for two monitors).
    steps: Optional[tuple] = None


def wm_running(s):
    return s.succeeds(['bash', '-c', 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'])


def start_openbox(s):
    s.spawn('openbox', ['openbox', '--sm-disable'])
    return s.poll(20, wm_running)


def start_x11(s):
    return s.start_x('-screen', '0', '1024x768x24') and start_openbox(s)


DUAL = '1024x768+0+0,800x600+1024+0'
DUAL_SCREEN = '1824x768'


def two_monitors(s):
    # Xvfb's +xinerama with two -screen options reports both heads at 0,0 on
    # a 1024x768 root; one wide screen cut into two RandR monitors is
    # reported right by both RandR and Xinerama.
    return (s.succeeds(['xrandr', '--setmonitor', 'left', '1024/271x768/203+0+0', 'screen'])
            and s.succeeds(['xrandr', '--setmonitor', 'right', '800/212x600/159+1024+0', 'none']))


def start_screen(s, dual=False):
    """The X server: one 1024x768 monitor, or (dual) x11-dual's two."""
    if not dual:
        return s.start_x('-screen', '0', '1024x768x24')
    return s.start_x('-screen', '0', DUAL_SCREEN + 'x24') and two_monitors(s)


def start_x11_dual(s):
    return start_screen(s, True) and start_openbox(s)


def start_xfce(s):
    # Without a window manager xfdesktop leaves its window at 200x200 and
    # unpainted until the backdrop changes; openbox stands in for xfwm4.
    return (s.start_x('-screen', '0', '1024x768x24') and s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS')
            and start_openbox(s)
            # No desktop icons over the probes; this also starts xfconfd.
            and s.succeeds(['xfconf-query', '-c', 'xfce4-desktop', '-p', '/desktop-icons/style',
                            '-n', '-t', 'int', '-s', '0']))


def start_xfdesktop(s):
    s.spawn('xfdesktop', ['xfdesktop', '--disable-wm-check'])
    return s.poll(30, lambda s: s.succeeds(['bash', '-c', 'xprop -root XFCE_DESKTOP_WINDOW | grep -q "window id"']))


def start_lxqt(s, dual=False):
    if not (start_screen(s, dual) and s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS')):
        return False
    # As an LXQt session starts it, with its profile's defaults less the
    # desktop's shortcut icons, which would cover probes.
    conf = os.path.join(os.environ['XDG_CONFIG_HOME'], 'pcmanfm-qt/lxqt')
    os.makedirs(conf, exist_ok=True)
    with open('/usr/share/pcmanfm-qt/lxqt/settings.conf', encoding='utf-8') as f:
        text = re.sub(r'(?m)^DesktopShortcuts=.*$', 'DesktopShortcuts=', f.read())
    with open(os.path.join(conf, 'settings.conf'), 'w', encoding='utf-8') as f:
        f.write(text)
    s.spawn('pcmanfm-qt', ['pcmanfm-qt', '--desktop', '--profile=lxqt'])
    return s.poll(30, lambda s: s.has_window('pcmanfm-qt'))


def start_mate(s, dual=False):
    if not (start_screen(s, dual) and s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS')):
        return False
    for k in ('computer-icon-visible', 'home-icon-visible', 'network-icon-visible', 'trash-icon-visible',
              'volumes-visible'):
        if not s.succeeds(['gsettings', 'set', 'org.mate.caja.desktop', k, 'false']):
            return False
    s.spawn('caja', ['caja', '--force-desktop', '--no-default-window'])
    return s.poll(30, lambda s: s.has_window('caja'))


def start_with_system_bus(s, session, dual=False):
    # gnome-shell and cinnamon need a system bus that answers, even an empty one.
    ok = (s.start_x('-screen', '0', (DUAL_SCREEN if dual else '1024x768') + 'x24', '+extension', 'GLX')
          and (not dual or two_monitors(s))
          and s.start_bus('sysbus', 'DBUS_SYSTEM_BUS_ADDRESS') and s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS'))
    os.environ.update(XDG_CURRENT_DESKTOP=session, XDG_SESSION_TYPE='x11')
    return ok


def start_gnome(s, dual=False):
    if not start_with_system_bus(s, 'GNOME', dual):
        return False
    # Its first notice ("Screen Lock disabled") would cover probes.
    if not s.succeeds(['gsettings', 'set', 'org.gnome.desktop.notifications', 'show-banners', 'false']):
        return False
    s.spawn('gnome-shell', ['gnome-shell', '--x11', '--replace'])
    if not s.poll(60, lambda s: s.log_says('gnome-shell', 'GNOME Shell started')):
        return False
    time.sleep(1)
    s.succeeds(['xdotool', 'key', 'Escape'])  # it starts in the overview
    return True


def start_cinnamon(s):
    if not start_with_system_bus(s, 'X-Cinnamon'):
        return False
    # The session manager, not cinnamon alone: csd-background draws the picture.
    s.spawn('cinnamon-session', ['cinnamon-session', '--session', 'cinnamon'])
    return s.poll(90, lambda s: s.log_says('cinnamon-session', 'Cinnamon took'))


def start_budgie(s):
    if not start_with_system_bus(s, 'Budgie:GNOME'):
        return False
    s.spawn('budgie-wm', ['budgie-wm', '--x11', '--replace'])
    return s.poll(60, wm_running)


def plasma_script(s, script):
    return s.succeeds(['dbus-send', '--session', '--print-reply', '--dest=org.kde.plasmashell', '/PlasmaShell',
                       'org.kde.PlasmaShell.evaluateScript', 'string:' + script])


def start_kde(s):
    if not s.start_x('-screen', '0', '1024x768x24'):
        return False
    os.environ.update(XDG_CURRENT_DESKTOP='KDE', KDE_FULL_SESSION='true', KDE_SESSION_VERSION='5')
    # The bus hands DISPLAY to the daemons it starts (kactivitymanagerd).
    if not s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS'):
        return False
    s.spawn('plasmashell', ['plasmashell'])
    conf = os.path.join(os.environ['XDG_CONFIG_HOME'], 'plasma-org.kde.plasma.desktop-appletsrc')
    if not s.poll(60, lambda s: s.file_says(conf, 'org.kde.image')):
        return False
    # The default panel would cover the bottom probes.
    return s.poll(30, lambda s: plasma_script(
        s, 'var p = panels(); for (var i = 0; i < p.length; i++) p[i].remove();'))


# The Wayland sessions: the compositor runs in the session's own runtime
# folder under this socket name; the program's windows go to the XWayland
# it starts, as they do in such a session without Qt's Wayland plugin.
WAYLAND_SOCKET = 'wayland-sb'


def x11_socket_folder_writable(s):
    # XWayland's compositor makes its socket there; Xvfb may leave it 1755.
    if os.stat('/tmp/.X11-unix').st_mode & 0o1777 != 0o1777:
        os.chmod('/tmp/.X11-unix', 0o1777)


def forget_xwayland_display(s, display, owner):
    """The lock and socket of the XWayland display the compositor leaves
    behind when it is ended: only while they name it and it is gone."""
    def forget():
        n = display.lstrip(':')
        lock = '/tmp/.X%s-lock' % n
        try:
            with open(lock) as f:
                if int(f.read().strip() or 0) != owner.pid:
                    return
        except (OSError, ValueError):
            return
        if owner.poll() is None:
            return
        for f in (lock, '/tmp/.X11-unix/X%s' % n):
            try:
                os.remove(f)
            except OSError:
                pass
    s.after_stop.append(forget)


def start_gnome_wayland(s):
    if not (s.start_bus('sysbus', 'DBUS_SYSTEM_BUS_ADDRESS') and s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS')):
        return False
    os.environ.update(XDG_CURRENT_DESKTOP='GNOME', XDG_SESSION_TYPE='wayland')
    if not s.succeeds(['gsettings', 'set', 'org.gnome.desktop.notifications', 'show-banners', 'false']):
        return False
    x11_socket_folder_writable(s)
    shell = s.spawn('gnome-shell', ['gnome-shell', '--wayland', '--headless', '--virtual-monitor', '1024x768',
                                    '--wayland-display=' + WAYLAND_SOCKET])
    if not s.poll(60, lambda s: s.log_says('gnome-shell', 'GNOME Shell started')):
        return False
    with open(s.path('gnome-shell.log'), encoding='utf-8', errors='replace') as f:
        m = re.search(r'Using public X11 display (:\d+), \(using (:\d+) for managed services\)', f.read())
    # The newest: an ended shell leaves its own behind.
    auth = sorted(glob.glob(os.path.join(os.environ['XDG_RUNTIME_DIR'], '.mutter-Xwaylandauth.*')),
                  key=os.path.getmtime)
    if not m or not auth:
        return False
    forget_xwayland_display(s, m.group(1), shell)
    forget_xwayland_display(s, m.group(2), shell)
    os.environ.update(DISPLAY=m.group(1), XAUTHORITY=auth[-1])
    s.root_readable = False
    s.shoot = s.shoot_gnome_shell
    # It starts in the overview.
    return s.poll(20, lambda s: s.succeeds(
        ['gdbus', 'call', '--session', '--dest', 'org.gnome.Shell', '--object-path', '/org/gnome/Shell',
         '--method', 'org.freedesktop.DBus.Properties.Set', 'org.gnome.Shell', 'OverviewActive', '<false>']))


def start_kde_wayland(s):
    os.environ.update(XDG_CURRENT_DESKTOP='KDE', KDE_FULL_SESSION='true', KDE_SESSION_VERSION='5',
                      XDG_SESSION_TYPE='wayland')
    if not s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS'):
        return False
    x11_socket_folder_writable(s)
    env = dict(os.environ, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS='1', KWIN_FORCE_OWN_QPA='1')
    env.pop('QT_QPA_PLATFORM', None)
    # Its client learns XWayland's display, which the bus hands on to the
    # daemons it starts (kactivitymanagerd), then becomes plasmashell.
    xenv = s.path('xwayland.env')
    client = ('bash -c \'echo "$DISPLAY $XAUTHORITY" >%s.new && mv %s.new %s && '
              'dbus-update-activation-environment DISPLAY XAUTHORITY WAYLAND_DISPLAY QT_QPA_PLATFORM; '
              'exec plasmashell\'' % (xenv, xenv, xenv))
    # Through the dynamic loader: the capability kwin_wayland's file asks
    # for is not granted in containers, where exec refuses it; its own Qt
    # platform then has to be asked for by name.
    kwin = s.spawn('kwin_wayland', ['/lib64/ld-linux-x86-64.so.2', '/usr/bin/kwin_wayland', '--virtual',
                                    '--width', '1024', '--height', '768', '--socket', WAYLAND_SOCKET,
                                    '--xwayland', client], env=env)
    if not s.poll(60, lambda s: os.path.exists(xenv)):
        return False
    with open(xenv) as f:
        display, _, auth = f.read().strip().partition(' ')
    forget_xwayland_display(s, display, kwin)
    os.environ.update(DISPLAY=display, XAUTHORITY=auth)
    s.root_readable = False
    s.shoot = s.shoot_kwin
    conf = os.path.join(os.environ['XDG_CONFIG_HOME'], 'plasma-org.kde.plasma.desktop-appletsrc')
    if not s.poll(60, lambda s: s.file_says(conf, 'org.kde.image')):
        return False
    # The default panel would cover the bottom probes.
    return s.poll(30, lambda s: plasma_script(
        s, 'var p = panels(); for (var i = 0; i < p.length; i++) p[i].remove();'))


def start_pcmanfm(profile):
    def start(s):
        if not (s.start_x('-screen', '0', '1024x768x24') and s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS')
                and start_openbox(s)):
            return False
        # No shortcut icons over the probes: an empty desktop folder.
        os.makedirs(os.path.join(os.environ['HOME'], 'Desktop'), exist_ok=True)
        s.spawn('pcmanfm', ['pcmanfm', '--desktop', '--profile', profile])
        return s.poll(30, lambda s: s.has_window('pcmanfm'))
    return start


def start_sway(config, ipc='runtime', outputs=1, own_background=False):
    """Headless sway as nobody (it refuses to run as root), in its own
    folders; the main window on a helper Xvfb beside it, as under XWayland.
    ipc: 'runtime' (its socket in its runtime folder) or 'hidden' (out of
    any runtime folder, as a compositor that cannot be asked)."""
    def start(s):
        srt, shome = s.path('srt'), s.path('shome')
        for d in (srt, shome):
            os.makedirs(d, exist_ok=True)
            shutil.chown(d, 'nobody', 'nogroup')
        os.chmod(srt, 0o700)
        with open(s.path('sway.conf'), 'w') as f:
            f.write('\n'.join(config) + '\n')
        env = {'PATH': os.environ['PATH'], 'HOME': shome, 'XDG_RUNTIME_DIR': srt, 'SB_DESK_RUN': s.mark,
               'WLR_BACKENDS': 'headless', 'WLR_LIBINPUT_NO_DEVICES': '1', 'WLR_RENDERER': 'pixman'}
        if outputs > 1:
            env['WLR_HEADLESS_OUTPUTS'] = str(outputs)
        if ipc == 'hidden':
            env['SWAYSOCK'] = os.path.join(shome, 'ipc.sock')
        s.spawn('sway', ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups',
                         'sway', '-c', s.path('sway.conf')], env=env)
        if ipc == 'runtime' and not s.poll(30, lambda s: glob.glob(os.path.join(srt, 'sway-ipc.*.sock'))):
            return False
        if not s.poll(30, lambda s: s.is_socket(os.path.join(srt, 'wayland-1'))):
            return False
        # sway's own background is up before the program comes.
        if own_background and not s.poll(30, lambda s: any(
                s.comm(p) == 'swaybg' for p in marked_processes(s.mark))):
            return False
        if not s.start_x('-screen', '0', '1024x768x24'):
            return False
        s.app_display = os.environ.pop('DISPLAY')
        s.shoot = s.shoot_wayland
        return True
    return start


def sway_ipc(s):
    return sorted(glob.glob(s.path('srt', 'sway-ipc.*.sock')))[0]


def start_unknown(s):
    if not (s.start_x('-screen', '0', '1024x768x24') and start_openbox(s)):
        return False
    s.spawn('fond', [PY, os.path.join(HERE, 'desktopwindow.py'), '#305070'])
    return s.poll(20, lambda s: s.has_window('Fond-inconnu'))


def start_enlightenment(s):
    if not (s.start_x('-screen', '0', '1024x768x24') and s.start_bus('bus', 'DBUS_SESSION_BUS_ADDRESS')):
        return False
    # Its first start opens a set-up wizard drawn over every window; the
    # profile the wizard leaves behind ("standard") starts without it.
    config = os.path.join(os.environ['HOME'], '.e/e/config')
    os.makedirs(config, exist_ok=True)
    if not s.succeeds(['cp', '-r', '/usr/share/enlightenment/data/config/standard', config + '/']):
        return False
    os.environ['E_CONF_PROFILE'] = 'standard'
    s.spawn('enlightenment', ['enlightenment_start'])
    if not s.poll(60, wm_running):
        return False
    # Without acpid, where /proc/acpi exists, it opens a dialog in the middle
    # of the screen once its modules are loaded (late on a busy machine),
    # which would hide the program's box; its shelf is left out of the probes.
    def acpi_error(s):
        return s.output(['xdotool', 'search', '--onlyvisible', '--name', '^ACPI Error$'])
    if os.path.exists('/proc/acpi') and s.poll(90, acpi_error):
        s.succeeds(['xdotool', 'windowclose', s.polled.splitlines()[0]])
        if not s.poll(20, lambda s: not acpi_error(s)):
            return False
    return True


UNSET = None
HELPER_X = '<helper display>'  # the helper X server beside sway
DESKTOPS = [
    Desktop('x11', 'Xvfb + openbox, the program\'s own root-window setter',
            start_x11, {'XDG_CURRENT_DESKTOP': UNSET}, kinds=True),
    Desktop('x11-dual', 'the same on two RandR monitors, 1024x768 and 800x600 side by side',
            start_x11_dual, {'XDG_CURRENT_DESKTOP': UNSET}, monitors=DUAL),
    Desktop('xfce', 'xfdesktop (started only after the first wallpaper change)',
            start_xfce, {'XDG_CURRENT_DESKTOP': 'XFCE'}, xfconf_stored,
            dict(stretch='3', tile='2', center='1', fill='5', fit='4'),
            # The program must manage without the entries xfdesktop leaves behind.
            late_start=start_xfdesktop, kinds=True),
    Desktop('lxqt', 'pcmanfm-qt --desktop --profile=lxqt',
            start_lxqt, {'XDG_CURRENT_DESKTOP': 'LXQt'}, pcmanfm_qt_stored,
            dict(stretch='stretch', tile='tile', center='center', fill='zoom', fit='fit'),
            # Its command line ignores "zoom" and never stores a mode.
            laid_out=True),
    Desktop('mate', 'caja --force-desktop',
            start_mate, {'XDG_CURRENT_DESKTOP': 'MATE'},
            gsettings_reader('org.mate.background', 'picture-filename'), GNOME_MODES),
    Desktop('gnome', 'gnome-shell --x11',
            start_gnome, {'XDG_CURRENT_DESKTOP': 'GNOME'},
            gsettings_reader('org.gnome.desktop.background', dark=True), GNOME_MODES,
            # Set by hand with gsettings, a tiled picture shows the same way.
            {'5c': MUTTER_TILE % 'GNOME Shell 43', '9b': MUTTER_TILE % 'GNOME Shell 43'},
            excluded=((0, 0, 1024, 40),), kinds=True),  # the top bar
    Desktop('cinnamon', 'cinnamon-session',
            start_cinnamon, {'XDG_CURRENT_DESKTOP': 'X-Cinnamon'},
            gsettings_reader('org.cinnamon.desktop.background'), GNOME_MODES,
            excluded=((0, 720, 1024, 48),)),  # the panel
    Desktop('sway', 'headless sway, the main window on a helper Xvfb',
            start_sway(['output HEADLESS-1 resolution 1024x768 bg #303030 solid_color']),
            {'XDG_CURRENT_DESKTOP': 'sway', 'SWAYSOCK': sway_ipc, 'DISPLAY': HELPER_X},
            swaybg_stored, SWAYBG_MODES),
    Desktop('kde', 'plasmashell',
            start_kde, {'XDG_CURRENT_DESKTOP': 'KDE'}, plasma_stored,
            dict(stretch='0', tile='3', center='6', fill='2', fit='1'),
            stored_wait=15, tile='tile@center', kinds=True),  # Plasma lays its tiles around a centred one
    Desktop('gnome-wayland', 'gnome-shell --wayland --headless; the program on its XWayland',
            start_gnome_wayland, {'XDG_CURRENT_DESKTOP': 'GNOME', 'WAYLAND_DISPLAY': WAYLAND_SOCKET},
            gsettings_reader('org.gnome.desktop.background', dark=True), GNOME_MODES,
            {'5c': MUTTER_TILE % 'GNOME Shell 43', '9b': MUTTER_TILE % 'GNOME Shell 43'},
            excluded=((0, 0, 1024, 40),)),  # the top bar
    Desktop('kde-wayland', 'kwin_wayland --virtual running plasmashell; the program on its\n'
            '             XWayland',
            start_kde_wayland, {'XDG_CURRENT_DESKTOP': 'KDE', 'WAYLAND_DISPLAY': WAYLAND_SOCKET}, plasma_stored,
            dict(stretch='0', tile='3', center='6', fill='2', fit='1'),
            stored_wait=15, tile='tile@center'),
    Desktop('lxde', 'pcmanfm --desktop --profile LXDE under openbox, XDG_CURRENT_DESKTOP=LXDE',
            start_pcmanfm('LXDE'), {'XDG_CURRENT_DESKTOP': 'LXDE'},
            pcmanfm_reader('LXDE'), PCMANFM_MODES),
    # A session started by hand: a window manager and pcmanfm's desktop,
    # nothing that names the desktop to the program.
    Desktop('lxde-wm', 'pcmanfm --desktop under openbox, no XDG_CURRENT_DESKTOP (the\n'
            '             program asks the screen who draws the desktop)',
            start_pcmanfm('default'), {'XDG_CURRENT_DESKTOP': UNSET},
            pcmanfm_reader('default'), PCMANFM_MODES),
    # Its background is mutter's, as GNOME Shell's.
    Desktop('budgie', 'budgie-wm --x11 (it draws GNOME\'s background setting)',
            start_budgie, {'XDG_CURRENT_DESKTOP': 'Budgie:GNOME'},
            gsettings_reader('org.gnome.desktop.background', dark=True), GNOME_MODES,
            {'5c': MUTTER_TILE % 'budgie-wm 10.7', '9b': MUTTER_TILE % 'budgie-wm 10.7'}),
    # sway again, but the program is told nothing but the Wayland socket: it
    # must find the background layer itself. No background of sway's own;
    # two outputs side by side: the picture must be on each.
    Desktop('wayland', 'headless sway not named to the program (only WAYLAND_DISPLAY,\n'
            '             its IPC socket out of reach): the program\'s own swaybg on its\n'
            '             background layer',
            start_sway(['output HEADLESS-1 resolution 1024x768 position 0 0',
                        'output HEADLESS-2 resolution 800x600 position 1024 0', 'swaybg_command -'],
                       ipc='hidden', outputs=2),
            {'XDG_CURRENT_DESKTOP': UNSET, 'SWAYSOCK': UNSET,
             'WAYLAND_DISPLAY': lambda s: s.path('srt', 'wayland-1'), 'DISPLAY': HELPER_X},
            swaybg_stored, SWAYBG_MODES, monitors=DUAL,
            tile='tile@monitor', kinds=True),  # swaybg tiles each output from its own corner
    # sway runs its own swaybg (its `bg`), as real sessions start a
    # background client of their own; a second one of ours would be drawn
    # under it. The program shares sway's runtime folder, as in a real
    # session, where sway's IPC socket lies, but is not told about it.
    Desktop('wayland-bg', 'headless sway that runs a background client of its own (sway\'s\n'
            '             `bg`), its IPC socket in the runtime folder but not named\n'
            '             (no SWAYSOCK, no XDG_CURRENT_DESKTOP): sway itself is asked',
            start_sway(['output HEADLESS-1 resolution 1024x768 bg #333333 solid_color'], own_background=True),
            {'XDG_CURRENT_DESKTOP': UNSET, 'SWAYSOCK': UNSET, 'XDG_RUNTIME_DIR': lambda s: s.path('srt'),
             'WAYLAND_DISPLAY': 'wayland-1', 'DISPLAY': HELPER_X},
            swaybg_stored, SWAYBG_MODES),
    Desktop('wayland-covered', 'the same with sway\'s IPC socket out of reach: the\n'
            '             program\'s own swaybg goes under sway\'s; it reads the screen\n'
            '             back and says that the desktop does not show its wallpaper (box)',
            start_sway(['output HEADLESS-1 resolution 1024x768 bg #333333 solid_color'], ipc='hidden',
                       own_background=True),
            {'XDG_CURRENT_DESKTOP': UNSET, 'SWAYSOCK': UNSET, 'XDG_RUNTIME_DIR': lambda s: s.path('srt'),
             'WAYLAND_DISPLAY': 'wayland-1', 'DISPLAY': HELPER_X},
            box=True),
    # The steps of two monitors only, on desktops that have one above.
    Desktop('gnome-dual', 'gnome on two RandR monitors (x11-dual\'s): the steps of two\n'
            '             monitors only',
            lambda s: start_gnome(s, dual=True), {'XDG_CURRENT_DESKTOP': 'GNOME'},
            gsettings_reader('org.gnome.desktop.background', dark=True), GNOME_MODES,
            monitors=DUAL, excluded=((0, 0, 1824, 40),), steps=('11a', '11b')),  # the top bar
    Desktop('mate-dual', 'mate on x11-dual\'s two monitors: the steps of two monitors only',
            lambda s: start_mate(s, dual=True), {'XDG_CURRENT_DESKTOP': 'MATE'},
            gsettings_reader('org.mate.background', 'picture-filename'), GNOME_MODES,
            monitors=DUAL, steps=('11a', '11b')),
    Desktop('lxqt-dual', 'lxqt on x11-dual\'s two monitors: the steps of two monitors only',
            lambda s: start_lxqt(s, dual=True), {'XDG_CURRENT_DESKTOP': 'LXQt'}, pcmanfm_qt_stored,
            dict(stretch='stretch', tile='tile', center='center', fill='zoom', fit='fit'),
            laid_out=True, monitors=DUAL, steps=('11a', '11b')),
    Desktop('sway-dual', 'sway on two headless outputs (wayland\'s): the steps of two\n'
            '             monitors only',
            start_sway(['output HEADLESS-1 resolution 1024x768 position 0 0 bg #303030 solid_color',
                        'output HEADLESS-2 resolution 800x600 position 1024 0 bg #303030 solid_color'],
                       outputs=2),
            {'XDG_CURRENT_DESKTOP': 'sway', 'SWAYSOCK': sway_ipc, 'DISPLAY': HELPER_X},
            swaybg_stored, SWAYBG_MODES, monitors=DUAL, steps=('11a', '11b')),
    Desktop('enlightenment', 'enlightenment_start: the program says that this desktop\n'
            '             does not show its wallpaper (box), and changes nothing',
            start_enlightenment, {'XDG_CURRENT_DESKTOP': UNSET}, excluded=((0, 720, 1024, 48),), box=True),
    Desktop('unknown', 'openbox and a desktop window of a program the program does not\n'
            '             know over the root window: the same box',
            start_unknown, {'XDG_CURRENT_DESKTOP': UNSET}, box=True),
]
BY_NAME = {d.name: d for d in DESKTOPS}


def usage():
    lines = ['Usage: scripts/desktop-tests.sh [DESKTOP...]',
             'Runs the wallpaper steps on each named desktop (default: all of them):']
    for d in DESKTOPS:
        lines.append('  %s%s' % (d.name.ljust(11) if len(d.name) < 11 else d.name + '  ', d.help))
    lines += ['Environment: SB_DESK_OUT (failures\' screenshots and logs), SB_DESK_EXE,',
              'SB_NO_BUILD=1 (do not rebuild), SB_DESK_WAIT (seconds a step may take to',
              'show, default 15).']
    return '\n'.join(lines)


# ---- the steps, the same on every desktop -----------------------------------------
# One picture per theme folder, so that a logon start's random pick is that
# picture. Colours far from each other and from the desktops' own colours.
COLOUR = {'rouge': '#d02020', 'bleu': '#2030f0', 'vert': '#a0e000', 'rose': '#ff80c0',
          'defaut': '#8040c0', 'marron': '#a06020', 'lavande': '#a0a0ff'}
PATTERN_COLOURS = ','.join(probe.hexcolour(c) for c in probe.PATTERN)


@dataclass
class Step:
    id: str
    what: str
    how: str      # winrun, default, remove, special, ui
    picture: str  # the theme's folder
    option: int   # OptionAffich: 0 centre, 1 stretch, 2 tile, 3 fill, 4 fit
    kinds: bool = False  # only on the desktops that run every picture kind
    screens: int = 0     # OptionEcrans: 1 a picture per monitor, 2 one across; only with two monitors

    def runs_on(self, desk):
        if desk.steps is not None and self.id not in desk.steps:
            return False
        if self.screens and ',' not in desk.monitors:
            return False
        return desk.kinds or not self.kinds


STEPS = [
    Step('1', 'a JPEG, stretched', 'winrun', 'rouge', 1),
    Step('2', 'a JPEG of another colour', 'winrun', 'bleu', 1),
    Step('3', 'a BMP', 'winrun', 'vert', 1),
    Step('4', 'a JPEG again', 'winrun', 'rose', 1),
    Step('5a', 'the 2:1 picture stretched', 'winrun', 'motif', 1),
    Step('5b', 'the 2:1 picture centred', 'winrun', 'motif', 0),
    Step('5c', 'the 2:1 picture tiled', 'winrun', 'motif', 2),
    Step('5d', 'the 2:1 picture filling (cover)', 'winrun', 'motif', 3),
    Step('5e', 'the 2:1 picture fitted', 'winrun', 'motif', 4),
    Step('6', 'the default wallpaper (main window)', 'default', 'defaut', 1),
    Step('7', 'removal (main window)', 'remove', '-', 1),
    Step('8a', "a JPEG, theme and program in folders named with ' é $(…)", 'special', 'jpg', 1),
    Step('8b', "a BMP in a folder named with ' é $(…)", 'special', 'bmp', 1),
    Step('9a', 'main window: the JPEG picked in the list, Centrer', 'ui', 'motif', 0),
    Step('9b', 'main window: a BMP picked in the list, Mosaïque', 'ui', 'motif-bmp', 2),
    # The 2:1 picture as phones and sites give it: upright on screen.
    Step('10a', 'a phone photo (.jpeg stored turned, its EXIF tag turns it back)', 'winrun', 'motif-jpeg', 1, True),
    Step('10b', 'a PNG', 'winrun', 'motif-png', 1, True),
    Step('10c', 'a WebP', 'winrun', 'motif-webp', 1, True),
    Step('10d', 'a HEIC', 'winrun', 'motif-heic', 1, True),
    Step('10e', 'an AVIF', 'winrun', 'motif-avif', 1, True),
    Step('10f', 'a JPEG XL', 'winrun', 'motif-jxl', 1, True),
    # Two monitors: a theme of a red and a blue picture, one on each monitor
    # (either way round); a picture of the monitors' rectangle, green over
    # the left monitor's part and pink over the rest, spread over both.
    Step('11a', 'Une image par écran: a red and a blue picture', 'winrun', 'rouge+bleu', 1, screens=1),
    Step('11b', "Une image sur l'ensemble des écrans: one picture spread", 'winrun', 'ensemble', 1, screens=2),
]
STEP_BY_ID = {step.id: step for step in STEPS}
MODE_NAMES = ('center', 'stretch', 'tile', 'fill', 'fit')


def elapsed(since):
    ns = time.time_ns() - since
    return '%d.%d' % (ns // 1000000000, ns // 100000000 % 10)


# ---- one run -------------------------------------------------------------------------
class Run:
    def __init__(self):
        self.out = os.environ['SB_DESK_OUT']
        self.exe = os.environ['SB_DESK_EXE']
        with open(os.environ['SB_DESK_FORMS'], encoding='utf-8') as f:
            self.form = json.load(f)['MainWindow']
        self.wait = int(os.environ.get('SB_DESK_WAIT') or 15)
        self.results = os.path.join(self.out, 'results.tsv')
        # One folder for this run, readable by the user sway runs as.
        self.dir = subprocess.run(['mktemp', '-d', '/tmp/sb-desk.XXXXXX'], check=True,
                                  stdout=subprocess.PIPE, text=True).stdout.strip()
        os.chmod(self.dir, 0o755)
        # Every process started here carries this mark: the last sweep ends
        # those that escaped their process group, by process id.
        self.mark = 'sb-desk-%d-%d' % (os.getpid(), random.randrange(32768))
        self.pics = os.path.join(self.dir, 'pics')
        self.special_jpg = self.dir + "/dossier l'été $(touch %s/pwned-jpg)" % self.dir
        self.special_bmp = self.dir + "/dossier l'été $(touch %s/pwned-bmp)" % self.dir
        self.special_app = self.dir + "/appli l'été $(touch %s/pwned-app)" % self.dir

    def install_program(self, folder):
        """The program in its own folder, as a build leaves it: the picture
        decoders' module it loads at the first WebP, HEIF or JPEG XL beside it."""
        shutil.copy(self.exe, os.path.join(folder, 'ShuffleBackdrop'))
        module = os.path.join(os.path.dirname(self.exe), 'picturedecoders.so')
        if os.path.exists(module):
            shutil.copy(module, folder)

    def sweep(self):
        for pid in marked_processes(self.mark):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def control(self, name):
        return self.form['controls'][name]

    def make_pictures(self):
        def convert(*args):
            subprocess.run(['convert'] + list(args), check=True)
        for name in ('rouge', 'bleu', 'rose', 'defaut'):
            os.makedirs(os.path.join(self.pics, name))
            convert('-size', '800x600', 'xc:' + COLOUR[name], '-quality', '92',
                    os.path.join(self.pics, name, name + '.jpg'))
        for name in ('vert', 'motif', 'motif-bmp'):
            os.makedirs(os.path.join(self.pics, name))
        convert('-size', '800x600', 'xc:' + COLOUR['vert'], '-type', 'TrueColor',
                'BMP3:' + os.path.join(self.pics, 'vert/vert.bmp'))
        probe.make_pattern(os.path.join(self.pics, 'motif/motif.jpg'))
        probe.make_pattern(os.path.join(self.pics, 'motif-bmp/motif.bmp'))
        self.make_kinds()
        # Folders whose names a shell would act on. The command's own path
        # has slashes, so each name spans a few folders.
        os.makedirs(self.special_jpg)
        os.makedirs(self.special_bmp)
        convert('-size', '800x600', 'xc:' + COLOUR['marron'], '-quality', '92',
                os.path.join(self.special_jpg, "marron d'été.jpg"))
        convert('-size', '800x600', 'xc:' + COLOUR['lavande'], '-type', 'TrueColor',
                'BMP3:' + os.path.join(self.special_bmp, "lavande d'été.bmp"))

    def make_kinds(self):
        """The 2:1 picture in every other kind, by each format's own encoder."""
        def kind(folder, name):
            os.makedirs(os.path.join(self.pics, folder))
            return os.path.join(self.pics, folder, name)
        source = os.path.join(self.dir, 'motif24.png')
        probe.make_pattern(source)
        # Three colours make a palette PNG; the encoders want true colour.
        subprocess.run(['convert', source, 'PNG24:' + source], check=True)
        quiet = dict(check=True, stdout=subprocess.DEVNULL)
        shutil.copy(source, kind('motif-png', 'dune.png'))
        subprocess.run(['cwebp', '-quiet', '-q', '92', source, '-o', kind('motif-webp', 'aurore.webp')], check=True)
        subprocess.run(['heif-enc', '-q', '90', source, '-o', kind('motif-heic', 'IMG_2210.HEIC')], **quiet)
        subprocess.run(['heif-enc', '-A', '-q', '90', source, '-o', kind('motif-avif', 'nuit.avif')], **quiet)
        subprocess.run(['cjxl', '--quiet', source, kind('motif-jxl', 'etoile.jxl'), '-d', '1'], **quiet)
        # A camera stores the sensor's rows and tags how to turn them: here
        # a quarter turn anticlockwise, tagged 6 (turn a quarter clockwise).
        turned = os.path.join(self.dir, 'turned.jpeg')
        subprocess.run(['convert', source, '-rotate', '-90', '-quality', '92', turned], check=True)
        with open(turned, 'rb') as f:
            jpeg = f.read()
        tiff = b'MM\x00\x2a\x00\x00\x00\x08' + b'\x00\x01' + b'\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00' \
            + b'\x00\x00\x00\x00'
        app1 = b'Exif\x00\x00' + tiff
        with open(kind('motif-jpeg', 'IMG_0412.jpeg'), 'wb') as f:
            f.write(jpeg[:2] + b'\xff\xe1' + (len(app1) + 2).to_bytes(2, 'big') + app1 + jpeg[2:])

    def record(self, desk, step, status, what, details):
        with open(self.results, 'a', encoding='utf-8') as f:
            f.write('%s\t%s\t%s\t%s\n' % (desk, step, status, details))
        if status == 'PASS':
            print('PASS  %-9s %-3s %s' % (desk, step, what))
        else:
            print('%-5s %-9s %-3s %s\n       %s' % (status, desk, step, what, details))

    def results_of(self, desk=None):
        with open(self.results, encoding='utf-8') as f:
            rows = [line.rstrip('\n').split('\t') for line in f]
        return [r for r in rows if desk is None or r[0] == desk]


class Session:
    """One desktop: its processes, its environment, the program's windows."""

    def __init__(self, run, desk):
        self.run, self.desk, self.mark = run, desk, run.mark
        self.w = os.path.join(run.dir, desk.name)
        self.pgroups = []
        self.app_display = None
        self.shoot = self.shoot_x
        self.polled = ''
        self.origin = (0, 0)
        # XWayland's root window holds no picture of the windows over it.
        self.root_readable = True
        self.after_stop = []
        self.screenshot_bus = None

    def path(self, *parts):
        return os.path.join(self.w, *parts)

    # -- processes
    def env_with_mark(self, env=None):
        env = dict(os.environ if env is None else env)
        env['SB_DESK_RUN'] = self.mark
        return env

    def spawn(self, name, argv, env=None):
        """In its own process group, output to name.log."""
        with open(self.path(name + '.log'), 'wb') as log:
            p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                 env=self.env_with_mark(env), start_new_session=True)
        self.pgroups.append(p.pid)
        return p

    def stop(self):
        if self.screenshot_bus is not None:
            try:
                self.screenshot_bus.close_sync(None)
            except Exception:  # the bus went first
                pass
        for g in reversed(self.pgroups):
            try:
                os.killpg(g, signal.SIGTERM)
            except OSError:
                pass
        time.sleep(0.5)
        for g in self.pgroups:
            try:
                os.killpg(g, signal.SIGKILL)
            except OSError:
                pass
        self.run.sweep()
        for forget in self.after_stop:
            forget()

    def succeeds(self, argv, env=None):
        return subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, env=env).returncode == 0

    def output(self, argv, env=None):
        """Its output when it succeeds and prints something, else ''."""
        r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, env=env)
        return r.stdout.decode('utf-8', errors='replace').strip() if r.returncode == 0 else ''

    def poll(self, seconds, check):
        """Runs a check until it gives something true or time is up; its
        last answer in self.polled."""
        end = time.monotonic() + seconds
        while True:
            got = check(self)
            self.polled = got if isinstance(got, str) else ''
            if got:
                return True
            if time.monotonic() >= end:
                return False
            time.sleep(0.3)

    def log_says(self, name, text):
        return self.file_says(self.path(name + '.log'), text)

    @staticmethod
    def file_says(path, text):
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                return text in f.read()
        except OSError:
            return False

    @staticmethod
    def is_socket(path):
        import stat
        try:
            return stat.S_ISSOCK(os.stat(path).st_mode)
        except OSError:
            return False

    @staticmethod
    def comm(pid):
        try:
            with open('/proc/%d/comm' % pid) as f:
                return f.read().strip()
        except OSError:
            return ''

    def start_x(self, *options):
        """Xvfb on a free display: sets DISPLAY."""
        display_file = self.path('display')
        env = self.env_with_mark()
        r = subprocess.run(['bash', '-c', '. scripts/lib.sh; SB_XVFB_WRAP=setsid sb_start_xvfb "$@" >/dev/null; '
                            'echo "$SB_XVFB_PID $DISPLAY"', '_', display_file, self.path('xvfb.log')] + list(options),
                           cwd=ROOT, env=env, stdout=subprocess.PIPE, text=True)
        if r.returncode != 0 or not r.stdout.strip():
            return False
        pid, display = r.stdout.split()
        self.pgroups.append(int(pid))
        os.environ['DISPLAY'] = display
        return self.poll(20, lambda s: s.succeeds(['xdpyinfo']))

    def start_bus(self, socket, variable):
        sock = self.path(socket)
        with open(self.path(socket + '.log'), 'wb') as log:
            p = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--address=unix:path=' + sock],
                                 stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                 env=self.env_with_mark(), start_new_session=True)
        self.pgroups.append(p.pid)
        if not self.poll(20, lambda s: s.is_socket(sock)):
            return False
        os.environ[variable] = 'unix:path=' + sock
        return True

    def has_window(self, cls):
        return bool(self.output(['xdotool', 'search', '--onlyvisible', '--class', cls]))

    def shoot_x(self, out):
        with open(self.path('import.log'), 'ab') as log:
            return subprocess.run(['import', '-display', os.environ.get('DISPLAY', ''), '-window', 'root', out],
                                  stderr=log).returncode == 0

    def shoot_wayland(self, out):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.path('srt'), WAYLAND_DISPLAY='wayland-1')
        with open(self.path('grim.log'), 'ab') as log:
            return subprocess.run(['grim', out], stderr=log, env=env).returncode == 0

    def session_bus(self):
        from gi.repository import Gio  # python3-gi: only the Wayland sessions need it
        if self.screenshot_bus is None:
            self.screenshot_bus = Gio.DBusConnection.new_for_address_sync(
                os.environ['DBUS_SESSION_BUS_ADDRESS'],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        return self.screenshot_bus

    def shoot_gnome_shell(self, out):
        """GNOME Shell takes screenshots only for the owners of a few names,
        its screenshot tool's among them: this test owns that name."""
        from gi.repository import GLib
        try:
            bus = self.session_bus()
            bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
                          GLib.Variant('(su)', ('org.gnome.Screenshot', 4)), None, 0, 5000, None)
            done, _ = bus.call_sync('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot',
                                    'org.gnome.Shell.Screenshot', 'Screenshot',
                                    GLib.Variant('(bbs)', (False, False, out)), GLib.VariantType('(bs)'), 0,
                                    20000, None).unpack()
            return done
        except GLib.Error as e:
            # The shell learns that the name is ours a moment later.
            with open(self.path('screenshot.log'), 'a') as log:
                log.write(e.message + '\n')
            return False

    def shoot_kwin(self, out):
        """KWin writes the screen's pixels into a pipe; it was started to
        take screenshots for any caller."""
        from gi.repository import Gio, GLib
        r, w = os.pipe()
        handed = Gio.UnixFDList.new()
        handed.append(w)  # a copy, which the list closes
        try:
            reply, _ = self.session_bus().call_with_unix_fd_list_sync(
                'org.kde.KWin', '/org/kde/KWin/ScreenShot2', 'org.kde.KWin.ScreenShot2', 'CaptureWorkspace',
                GLib.Variant('(a{sv}h)', ({'native-resolution': GLib.Variant('b', True)}, 0)),
                GLib.VariantType('(a{sv})'), 0, 20000, handed, None)
        except GLib.Error as e:
            os.close(r)
            with open(self.path('screenshot.log'), 'a') as log:
                log.write(e.message + '\n')
            return False
        finally:
            os.close(w)
            del handed
        meta = reply.unpack()[0]
        with os.fdopen(r, 'rb') as f:
            data = f.read()
        width, height, stride = meta['width'], meta['height'], meta['stride']
        # QImage's ARGB32 (premultiplied: opaque here): B G R A in memory.
        if meta.get('format') not in (5, 6) or len(data) < stride * height:
            return False
        rows = b''.join(data[y * stride:y * stride + width * 4] for y in range(height))
        with open(self.path('convert.log'), 'ab') as log:
            return subprocess.run(['convert', '-size', '%dx%d' % (width, height), '-depth', '8', 'bgra:-',
                                   '-alpha', 'off', out], input=rows, stderr=log).returncode == 0

    # -- the program
    def app_environment(self):
        env = self.env_with_mark()
        for k, v in self.desk.app_env.items():
            if v is UNSET:
                env.pop(k, None)
            elif v is HELPER_X:
                env[k] = self.app_display
            elif callable(v):
                env[k] = v(self)
            else:
                env[k] = v
        return env

    def on_app_display(self):
        return dict(os.environ, DISPLAY=self.app_display or os.environ.get('DISPLAY', ''))

    def start_program(self, folder, *args, timeout=None):
        cmd = ['./ShuffleBackdrop'] + list(args)
        if timeout:
            cmd = ['timeout', '-k', '5', str(timeout)] + cmd
        log = open(self.path('program.log'), 'ab')
        p = subprocess.Popen(cmd, cwd=folder, env=self.app_environment(), stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
        log.close()
        return p

    def window_ready(self):
        """The main window's client origin on screen once it is painted."""
        env = self.on_app_display()
        wins = self.output(['xdotool', 'search', '--onlyvisible', '--name', '^%s$' % CAPTION.replace('.', '\\.')], env)
        if not wins:
            return ''
        info = self.output(['xwininfo', '-id', wins.splitlines()[0]], env)
        geo = {}
        for line in info.splitlines():
            m = re.match(r'\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)', line)
            if m:
                geo[m.group(1)] = int(m.group(2))
        if len(geo) < 4:
            return ''
        # The client area is at the bottom of the window, under the menu bar.
        x = geo['Absolute upper-left X']
        y = geo['Absolute upper-left Y'] + geo['Height'] - self.run.form['client'][1]
        # Painted: the promotion panel's own colour inside its corner.
        px, py = self.run.control('morePicturesPanel')['rect'][:2]
        if self.root_readable:
            pixel = self.output(['import', '-window', 'root', '-crop', '1x1+%d+%d' % (x + px + 8, y + py + 8),
                                 '-depth', '8', 'txt:-'], env)
        else:
            top = geo['Height'] - self.run.form['client'][1]
            pixel = self.output(['import', '-window', wins.splitlines()[0], '-crop',
                                 '1x1+%d+%d' % (px + 8, top + py + 8), '-depth', '8', 'txt:-'], env)
        if PROMOTION_GREEN.lower() not in pixel.lower():
            return ''
        return '%d %d' % (x, y)

    def click_control(self, name):
        cx, cy = self.run.control(name)['click']
        subprocess.run(['xdotool', 'mousemove', '--sync', str(self.origin[0] + cx), str(self.origin[1] + cy),
                        'click', '1'], env=self.on_app_display())
        time.sleep(0.3)

    def click_again(self):
        # Where the pointer is: xdotool's --sync waits for a move.
        subprocess.run(['xdotool', 'click', '1'], env=self.on_app_display())
        time.sleep(0.3)

    def ui_open(self, folder):
        """Sets self.act to what went wrong."""
        self.ui = self.start_program(folder)
        # A compositing window manager on a busy machine may take a while.
        if not self.poll(60, lambda s: s.window_ready()):
            self.act = 'the main window did not appear'
            self.ui.kill()
            return False
        self.origin = tuple(int(v) for v in self.polled.split())
        return True

    def ui_quit(self):
        self.click_control('quitButton')
        if not self.poll(20, lambda s: s.ui.poll() is not None):
            self.ui.kill()
            self.act = '"Quitter" did not end the program'
            return False
        return True

    # Where the program cannot make the picture visible it says so in a box
    # (once per run) and hands nothing to anyone. Its text is not readable
    # from outside: the first box of each desktop is kept as a picture.
    def box_answer(self):
        env = self.on_app_display()

        def box_window(s):
            wins = s.output(['xdotool', 'search', '--onlyvisible', '--name', '^ShuffleBackdrop$'], env)
            return wins.splitlines()[0] if wins else ''
        if not self.poll(30, box_window):
            self.act += ('; ' if self.act else '') + 'no box was shown'
            return False
        win = self.polled
        kept = os.path.join(self.run.out, self.desk.name + '-box.png')
        if not os.path.exists(kept):
            with open(self.path('import.log'), 'ab') as log:
                subprocess.run(['import', '-window', win, kept], env=env, stderr=log)
        if not self.succeeds(['timeout', '10', 'xdotool', 'windowactivate', '--sync', win], env):
            self.succeeds(['timeout', '10', 'xdotool', 'windowfocus', '--sync', win], env)
        subprocess.run(['xdotool', 'key', '--clearmodifiers', 'Return'], env=env)
        if not self.poll(10, lambda s: 'IsViewable' not in s.output(['xwininfo', '-id', win], env)):
            self.act += ('; ' if self.act else '') + 'the box did not close'
        return True

    def root_pixmap_id(self):
        return self.output(['xprop', '-root', '_XROOTPMAP_ID'], self.on_app_display())

    # -- checks
    def check_screen(self, expect):
        shot = self.path('shot.png')
        if not self.shoot(shot):
            return False, 'no screenshot'
        if expect.startswith(('each:', 'across:')):
            return self.check_monitors(shot, expect)
        return probe.check_screen(shot, probe.parse_monitors(self.desk.monitors), list(self.desk.excluded),
                                  probe.Expect(expect))

    def check_monitors(self, image, expect):
        """Each monitor one colour: the colours in order (across:) or in
        any order (each:), one per monitor."""
        kind, _, colours = expect.partition(':')
        colours = colours.split(',')
        monitors = probe.parse_monitors(self.desk.monitors)
        try:
            w, h, rgb = probe.load(image)
        except (ValueError, OSError) as e:
            return False, str(e)
        shown, whys = [], []
        for i, mon in enumerate(monitors):
            found = [c for c in colours if probe.check_pixels(w, h, rgb, [mon], list(self.desk.excluded),
                                                              probe.Expect('uniform:' + c))[0]]
            shown.append(found[0] if found else None)
            if not found:
                whys.append('monitor %d: %s' % (i + 1, probe.check_pixels(
                    w, h, rgb, [mon], list(self.desk.excluded), probe.Expect('uniform:' + colours[i]))[1]))
        if whys:
            return False, '; '.join(whys)
        if kind == 'across' and shown != colours[:len(monitors)]:
            return False, 'the monitors show %s, not %s' % (' '.join(shown), ' '.join(colours))
        if kind == 'each' and len(set(shown)) != len(monitors):
            return False, 'the monitors show %s, not one each of %s' % (' '.join(shown), ' '.join(colours))
        return True, 'the monitors show %s' % ' '.join(shown)

    def make_across(self):
        """A theme of one picture the size of the rectangle holding the
        monitors: green over the left monitor's part, pink over the rest."""
        monitors = probe.parse_monitors(self.desk.monitors)
        width = max(mw + mx for mw, mh, mx, my in monitors)
        height = max(mh + my for mw, mh, mx, my in monitors)
        left = min(monitors, key=lambda m: m[2])
        folder = self.path('ensemble')
        os.makedirs(folder, exist_ok=True)
        subprocess.run(['convert', '-size', '%dx%d' % (width, height), 'xc:' + COLOUR['rose'],
                        '-fill', COLOUR['vert'], '-draw', 'rectangle 0,0 %d,%d' % (left[0] - 1, height - 1),
                        '-quality', '95', os.path.join(folder, 'ensemble.jpg')], check=True)
        return folder

    def check_stored(self, expect, mode, previous):
        """(ok, path handed, text)."""
        if expect.startswith(('each:', 'across:')):
            # Each desktop stores these its own way: the root pixmap is read;
            # elsewhere the screen tells.
            if self.desk.stored is not None:
                held = sorted(glob.glob(os.path.join(self.links_home, 'wallpaper-*')))
                return True, held[-1] if held else '', 'screen only'
            pixmap = self.path('pixmap.ppm')
            try:
                pid, why = probe.root_pixmap(pixmap, self.on_app_display()['DISPLAY'])
            except Exception as e:  # the display went away, an X error
                return False, '', str(e)
            if not pid or why:
                return False, '0x%x' % pid, why or 'no root pixmap'
            ok, why = self.check_monitors(pixmap, expect)
            return ok, '0x%x' % pid, 'root pixmap: ' + why
        exp = probe.Expect(expect)
        if self.desk.stored is None and not self.desk.box:
            pixmap = self.path('pixmap.ppm')
            try:
                pid, why = probe.root_pixmap(pixmap, self.on_app_display()['DISPLAY'])
            except Exception as e:  # the display went away, an X error
                return False, '', str(e)
            path = '0x%x' % pid
            if not pid:
                return exp.kind == 'absent', path, 'no root pixmap' if exp.kind == 'absent' else why
            if why:
                return False, path, why
            ok, why = probe.check_screen(pixmap, probe.parse_monitors(self.desk.monitors), [], exp)
            return ok, path, 'root pixmap: ' + why
        if self.desk.box:
            links = sorted(os.listdir(self.links_home)) if os.path.isdir(self.links_home) else []
            if links:
                return False, '', 'links were made: %s ' % ' '.join(links)
            if self.root_pixmap_id() != self.root_before:
                return False, '', 'the root pixmap changed'
            return True, '', 'nothing handed to the desktop'
        ok, why, first = self.stored_setting(exp, mode)
        if ok and exp.kind != 'absent' and previous and first == previous:
            # A desktop may skip a path it shows already, file changed or not.
            return False, first, 'the desktop was handed the same path as before (%s)' % first
        return ok, first, why

    def stored_setting(self, expect, mode):
        entries = self.desk.stored(self)
        if not entries:
            return False, 'no stored wallpaper setting found', ''
        first = entries[0][1]
        for label, path, got_mode, cleared in entries:
            if expect.kind == 'absent':
                # A plain picture of the desktop's colour is no picture either.
                if not cleared and not probe.check_file(os.path.realpath(path), expect)[0]:
                    return False, '%s still names %r (mode %s)' % (label, path, got_mode), first
                continue
            if cleared or not path:
                return False, '%s holds no picture (mode %r)' % (label, got_mode), first
            want = self.desk.modes['stretch' if self.desk.laid_out else mode]
            if got_mode != want:
                return False, '%s: mode %r, not %r' % (label, got_mode, want), first
            ok, why = probe.check_file(os.path.realpath(path), expect, self.desk.laid_out)
            if not ok:
                return False, '%s -> %s' % (label, why), first
        return True, '%d setting(s) name the right picture' % len(entries), first

    # -- the steps
    def write_ini(self, folder, theme, option, logon, screens=0):
        general = ('[General]\nnom=Essai\nWinStartupActivate=%d\nAutoClose=1\nAntiRepetitionActivate=0\n'
                   'OptionAffich=%d\nPPDefaut=%s\n' % (logon, option, os.path.join(self.run.pics, 'defaut/defaut.jpg')))
        if screens:
            general += 'OptionEcrans=%d\n' % screens
        folders = theme if isinstance(theme, list) else [theme]
        text = '%s\n[Essai]\n%s' % (general, ''.join('Rep%d=%s\n' % (i, f) for i, f in enumerate(folders)))
        # Windows-1252 with CR LF, as the program itself writes it.
        with open(os.path.join(folder, 'ShuffleBackdrop.ini'), 'wb') as f:
            f.write(text.replace('\n', '\r\n').encode('cp1252'))

    def winrun(self, folder):
        """A logon start that changes once and ends."""
        rc = self.start_program(folder, '/WinRun', timeout=30).wait()
        if rc != 0:
            self.act = 'the logon start ended with status %d' % rc

    def winrun_box(self, folder):
        """A logon start that says the desktop does not show it."""
        p = self.start_program(folder, '/WinRun', timeout=60)
        self.box_answer()
        rc = p.wait()
        if rc != 0:
            self.act += ('; ' if self.act else '') + 'the logon start ended with status %d' % rc

    def run_step(self, step, app, folder):
        box = self.desk.box
        if step.how in ('winrun', 'special'):
            self.write_ini(app, folder, step.option, 1, step.screens)
            self.winrun_box(app) if box else self.winrun(app)
        elif step.how in ('default', 'remove'):
            self.write_ini(app, os.path.join(self.run.pics, 'rouge'), step.option, 0)
            if self.ui_open(app):
                if step.how == 'default':
                    self.click_control('defaultWallpaperButton')
                else:
                    self.click_control('removeWallpaperButton')
                if box:
                    self.box_answer()
                self.ui_quit()
        elif step.how == 'ui':
            self.write_ini(app, folder, 1, 0)
            if self.ui_open(app):
                self.click_control('imageList')  # its only line
                if step.option == 0:
                    self.click_control('displayModeCenter')
                else:
                    self.click_control('displayModeTile')
                self.click_control('setAsWallpaperButton')
                if box:
                    self.box_answer()
                    # Said once per run: a second change shows no box, which
                    # would keep "Quitter" from ending the program.
                    self.click_again()
                self.ui_quit()

    def fail_all(self):
        for step in STEPS:
            if not step.runs_on(self.desk):
                continue
            self.run.record(self.desk.name, step.id, 'FAIL', step.what,
                            'the desktop did not start (logs in %s/%s)' % (self.run.out, self.desk.name))
        kept = os.path.join(self.run.out, self.desk.name)
        shutil.copytree(self.w, kept, symlinks=True, ignore_dangling_symlinks=True, dirs_exist_ok=True)
        shutil.rmtree(os.path.join(kept, 'app'), ignore_errors=True)
        shutil.rmtree(os.path.join(kept, 'home'), ignore_errors=True)

    def run_steps(self):
        r, d, name = self.run, self.desk, self.desk.name
        self.links_home = os.path.join(os.environ['XDG_DATA_HOME'], 'ShuffleBackdrop')
        used = PATTERN_COLOURS
        every = ','.join([PATTERN_COLOURS] + list(COLOUR.values()))
        self.root_before = self.root_pixmap_id()
        prev = ''
        links = ''
        first = True
        for step in STEPS:
            if not step.runs_on(d):
                continue
            t = time.time_ns()
            app, folder = self.path('app'), os.path.join(r.pics, step.picture)
            mode = MODE_NAMES[step.option]
            self.act = ''
            if step.how == 'special':
                app = r.special_app
                folder = r.special_bmp if step.picture == 'bmp' else r.special_jpg
            if step.screens == 1:
                folder = [os.path.join(r.pics, f) for f in step.picture.split('+')]
                expect = 'each:' + ','.join(COLOUR[f] for f in step.picture.split('+'))
            elif step.screens == 2:
                folder = self.make_across()
                expect = 'across:%s,%s' % (COLOUR['vert'], COLOUR['rose'])
            elif step.picture.startswith('motif'):
                expect = 'pattern:' + (d.tile if mode == 'tile' else mode)
            elif step.picture == 'jpg':
                expect = 'uniform:' + COLOUR['marron']
            elif step.picture == 'bmp':
                expect = 'uniform:' + COLOUR['lavande']
            elif step.picture == '-':
                expect = 'absent:' + used
            else:
                expect = 'uniform:' + COLOUR[step.picture]
            if expect.startswith('uniform:'):
                used += ',' + expect[len('uniform:'):]
            elif step.screens:
                used += ',' + expect.partition(':')[2]
            if d.box:
                expect = 'absent:' + every

            self.run_step(step, app, folder)
            if first and d.late_start and not d.late_start(self):
                self.act += ('; ' if self.act else '') + "the desktop's drawing process did not start"

            limit = r.wait * 3 if first else r.wait  # the desktop may still be settling
            first = False
            reason = self.act + '; ' if self.act else ''
            screen = {}

            def screen_check(s):
                screen['ok'], screen['why'] = s.check_screen(expect)
                return screen['ok']
            screen_failed = not self.poll(limit, screen_check)
            if screen_failed:
                reason += 'screen: %s; ' % screen['why']
            shot = self.path('shot.png')
            if os.path.exists(shot):
                shutil.copy(shot, self.path('last-shot.png'))
            # Desktops store the setting before they draw, or after the
            # screen has been wrong for long enough; Plasma writes its file
            # a while later.
            stored = {}

            def stored_check(s):
                stored['ok'], stored['path'], stored['why'] = s.check_stored(expect, mode, prev)
                return stored['ok']
            if not self.poll(d.stored_wait if not reason else 2, stored_check):
                reason += 'setting: %s ; ' % stored['why']
            p = stored['path']
            if not expect.startswith('absent:'):
                prev = p
                # Links handed to the desktop live in one folder of the program's own.
                for home in (os.environ['XDG_CACHE_HOME'], os.environ['XDG_DATA_HOME']):
                    if p.startswith(home + '/'):
                        links = os.path.dirname(p)
            if step.how == 'special':
                pwned = sorted(glob.glob(os.path.join(r.dir, 'pwned-*')))
                if pwned:
                    reason += 'a command in the folder name ran (%s ); ' % ' '.join(os.path.basename(f) for f in pwned)
            timed = '%s (%s s)' % (step.what, elapsed(t))
            kept = os.path.join(r.out, '%s-%s.png' % (name, step.id))
            if not reason:
                r.record(name, step.id, 'PASS', timed, screen['why'])
            elif step.id in d.known and screen_failed and reason == 'screen: %s; ' % screen['why']:
                # The program did its part (the stored setting is right); the
                # desktop itself draws it otherwise.
                self.keep_last_shot(kept)
                r.record(name, step.id, 'KNOWN', timed, '%s: %s [screenshot: %s]' % (d.known[step.id], reason[:-2], kept))
            else:
                self.keep_last_shot(kept)
                r.record(name, step.id, 'FAIL', timed, '%s [screenshot: %s]' % (reason[:-2], kept))
        self.check_links(links)
        if any(row[2] == 'FAIL' for row in r.results_of(name)):
            kept = os.path.join(r.out, name)
            os.makedirs(kept, exist_ok=True)
            for log in glob.glob(self.path('*.log')):
                shutil.copy(log, kept)
            if os.path.isdir(self.path('cfg')):
                shutil.copytree(self.path('cfg'), os.path.join(kept, 'config'), symlinks=True, dirs_exist_ok=True)

    def keep_last_shot(self, kept):
        if os.path.exists(self.path('last-shot.png')):
            shutil.copy(self.path('last-shot.png'), kept)

    def check_links(self, links):
        """Each change hands the desktop a new link; old ones must not pile
        up. The program's own root setter reads the picture itself."""
        r, name = self.run, self.desk.name
        where = links or os.path.join(os.environ['XDG_CACHE_HOME'], 'ShuffleBackdrop')
        if self.desk.box:
            where = self.links_home
        held = sorted(os.listdir(where)) if os.path.isdir(where) else []
        n = len(held)
        # Two monitors' pictures, and the one before them.
        most = 2 if ',' not in self.desk.monitors else 3
        listing = '%s holds %d: %s ' % (where, n, ' '.join(held))
        if self.desk.box:
            if n == 0:
                r.record(name, 'C', 'PASS', 'no link made for a desktop that does not show the picture', '')
            else:
                r.record(name, 'C', 'FAIL', 'no link made for a desktop that does not show the picture', listing)
        elif self.desk.stored is None and not links and n <= most:
            r.record(name, 'C', 'PASS', 'no links pile up (the root setter reads the picture itself)', '')
        elif links and n <= most:
            r.record(name, 'C', 'PASS', 'the folder of the links handed to the desktop holds %d file(s): %s'
                     % (n, os.path.relpath(links, self.w) if links.startswith(self.w + '/') else links), '')
        elif not links:
            r.record(name, 'C', 'FAIL', 'links handed to the desktop, at most 2 kept',
                     'the desktop was never handed a link of the program\'s own')
        else:
            r.record(name, 'C', 'FAIL', 'links handed to the desktop, at most 2 kept', listing)


def run_desktop(run, desk):
    s = Session(run, desk)
    for d in ('home', 'cfg', 'cache', 'data', 'rt', 'app'):
        os.makedirs(s.path(d), exist_ok=True)
    os.chmod(s.path('rt'), 0o700)
    os.environ.update(HOME=s.path('home'), XDG_CONFIG_HOME=s.path('cfg'), XDG_CACHE_HOME=s.path('cache'),
                      XDG_DATA_HOME=s.path('data'), XDG_RUNTIME_DIR=s.path('rt'), LC_ALL='C.UTF-8',
                      LANG='C.UTF-8', QT_QPA_PLATFORM='xcb', NO_AT_BRIDGE='1')
    for k in ('XDG_CURRENT_DESKTOP', 'XDG_SESSION_TYPE', 'XDG_SESSION_DESKTOP', 'DESKTOP_SESSION',
              'SESSION_MANAGER', 'WAYLAND_DISPLAY', 'SWAYSOCK', 'DBUS_SESSION_BUS_ADDRESS',
              'DBUS_SYSTEM_BUS_ADDRESS', 'KDE_FULL_SESSION', 'DISPLAY', 'XAUTHORITY'):
        os.environ.pop(k, None)
    run.install_program(s.path('app'))
    shutil.rmtree(run.special_app, ignore_errors=True)
    os.makedirs(run.special_app)
    run.install_program(run.special_app)
    for f in glob.glob(os.path.join(run.dir, 'pwned-*')):
        os.remove(f)
    try:
        if desk.start(s):
            s.run_steps()
        else:
            s.fail_all()
    finally:
        s.stop()


def main(argv):
    sys.stdout.reconfigure(line_buffering=True)
    # Ended from outside: the sweep below still runs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    check_only = argv[1:2] == ['--check-args']
    chosen = []
    for a in argv[2 if check_only else 1:]:
        if a in ('-h', '--help'):
            print(usage())
            return 0
        if a not in BY_NAME:
            print('Unknown desktop: %s' % a, file=sys.stderr)
            print(usage(), file=sys.stderr)
            return 2
        chosen.append(BY_NAME[a])
    if check_only:
        return 0
    chosen = chosen or DESKTOPS
    started = int(os.environ.get('SB_DESK_STARTED') or time.time_ns())
    run = Run()
    saved = dict(os.environ)
    try:
        with open(os.path.join(run.out, 'selftest.log'), 'w') as log:
            ok = probe.selftest(run.dir, log)
        if not ok:
            with open(os.path.join(run.out, 'selftest.log')) as log:
                sys.stdout.write(log.read())
            print('FAIL the pixel probes cannot tell the display modes apart')
            return 1
        run.make_pictures()
        took = {}
        for desk in chosen:
            print('---- ' + desk.name)
            t = time.time_ns()
            try:
                run_desktop(run, desk)
            finally:
                os.environ.clear()
                os.environ.update(saved)
            took[desk.name] = elapsed(t)
            print('---- %s took %s s' % (desk.name, took[desk.name]))
            run.sweep()

        print()
        rows = run.results_of()
        print('%-4s' % 'step' + ''.join(' %-9s' % d.name for d in chosen))
        for sid in [s.id for s in STEPS] + ['C']:
            got = {(r[0]): r[2] for r in rows if r[1] == sid}
            shown = [got.get(d.name, '?' if sid == 'C' or STEP_BY_ID[sid].runs_on(d) else '-') for d in chosen]
            print('%-4s' % sid + ''.join(' %-9s' % g for g in shown))
        print('%-4s' % 'time' + ''.join(' %-9s' % (took[d.name] + 's') for d in chosen))
        failures = sum(1 for r in rows if r[2] == 'FAIL')
        known = sum(1 for r in rows if r[2] == 'KNOWN')
        if known:
            print('KNOWN: %d step(s) the desktop itself draws otherwise, with a right stored setting' % known)
        print('total %s s; %d failure(s); screenshots of failures and logs: %s' % (elapsed(started), failures, run.out))
        return 0 if failures == 0 else 1
    finally:
        run.sweep()
        shutil.rmtree(run.dir, ignore_errors=True)


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv))
    except KeyboardInterrupt:
        sys.exit(130)
