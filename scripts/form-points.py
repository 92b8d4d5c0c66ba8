#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the scripts click: each named control of the Designer forms, in its
window's client coordinates, read from the forms' absolute geometry.

  form-points.py OUT_DIR FORM.ui...    writes OUT_DIR/form-points.{sh,json}
  form-points.py --check FORM.ui SCRIPT...
                                       every control a script names is in FORM

A control inside a group box or panel is placed relative to its parent; the
points here are relative to the window's client area (under the main
window's menu bar). The click point is the control's centre, but for a
check box or radio button the indicator at its left, and for an item view
its first line.
"""

import json
import os
import re
import sys
import xml.etree.ElementTree as ET

# Half a line of the item views' font: a point on the first line whatever
# the row height.
FIRST_LINE = 8
INDICATOR_CLASSES = ('QCheckBox', 'QRadioButton')
ITEM_VIEW_CLASSES = ('QListWidget', 'QListView', 'ModelListBox', 'QTreeView', 'QTableView')


def rect_of(widget):
    r = widget.find("property[@name='geometry']/rect")
    if r is None:
        return None
    return tuple(int(r.find(k).text) for k in ('x', 'y', 'width', 'height'))


def size_of(widget, name):
    s = widget.find("property[@name='%s']/size" % name)
    if s is None:
        return None
    return int(s.find('width').text), int(s.find('height').text)


def click_point(cls, x, y, w, h):
    if cls in INDICATOR_CLASSES:
        return x + h // 2, y + h // 2
    if cls in ITEM_VIEW_CLASSES:
        return x + w // 2, y + FIRST_LINE
    return x + w // 2, y + h // 2


def read_form(path):
    """(form name, client size, {object name: (click x, click y, x, y, w, h)})."""
    top = ET.parse(path).getroot().find('widget')
    controls = {}

    def walk(parent, ox, oy):
        for child in parent.findall('widget'):
            r = rect_of(child)
            if r is None:
                # A window's own central widget, a menu: no place of its own.
                if child.get('class') not in ('QMenuBar', 'QMenu', 'QStatusBar', 'QToolBar'):
                    walk(child, ox, oy)
                continue
            x, y, w, h = r[0] + ox, r[1] + oy, r[2], r[3]
            controls[child.get('name')] = click_point(child.get('class'), x, y, w, h) + (x, y, w, h)
            walk(child, x, y)

    walk(top, 0, 0)
    # A main window's client area is its central widget, of a fixed size;
    # a dialog's is the whole form.
    central = top.find('widget')
    client = None
    if top.get('class') == 'QMainWindow' and central is not None:
        client = size_of(central, 'minimumSize')
    if client is None:
        client = rect_of(top)[2:]
    return top.get('name'), client, controls


def write(out_dir, forms):
    os.makedirs(out_dir, exist_ok=True)
    data = {}
    lines = ['# Generated from the forms by form-points.py: do not edit.',
             '# SB_FORM_<window>[control]="click-x click-y x y width height",',
             '# SB_FORM_<window>[.client]="width height", in client coordinates.']
    for path in forms:
        name, client, controls = read_form(path)
        data[name] = {'client': list(client),
                      'controls': {k: {'click': list(v[:2]), 'rect': list(v[2:])} for k, v in controls.items()}}
        lines.append('declare -gA SB_FORM_%s=(' % name)
        lines.append('  [.client]="%d %d"' % client)
        lines += ['  [%s]="%s"' % (k, ' '.join(str(n) for n in v)) for k, v in sorted(controls.items())]
        lines.append(')')
    for ext, text in (('sh', '\n'.join(lines) + '\n'), ('json', json.dumps(data, indent=1, sort_keys=True) + '\n')):
        target = os.path.join(out_dir, 'form-points.' + ext)
        with open(target + '.tmp', 'w', encoding='utf-8') as f:
            f.write(text)
        os.replace(target + '.tmp', target)


# How the scripts name a control: `click_control NAME`, `sb_control NAME`,
# `sb_control_rect NAME` in bash, control('NAME') in Python; the display
# modes' buttons also from a table.
USES = re.compile(r"(?:click_control|sb_control|sb_control_rect)\s+\"?(\w+)|control\('(\w+)'|\b(displayMode[A-Z]\w*)")


def check(form, scripts):
    known = read_form(form)[2]
    missing = used = 0
    for script in scripts:
        with open(script, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                for m in USES.finditer(line):
                    name = m.group(1) or m.group(2) or m.group(3)
                    used += 1
                    if name not in known:
                        missing += 1
                        print('%s:%d: no control named %s in the forms' % (script, number, name))
    print('%d use(s) of %d control name(s) checked, %d missing' % (used, len(known), missing))
    return 1 if missing or not used else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == '--check':
        return check(argv[2], argv[3:])
    if len(argv) >= 3 and not argv[1].startswith('-'):
        write(argv[1], argv[2:])
        return 0
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
