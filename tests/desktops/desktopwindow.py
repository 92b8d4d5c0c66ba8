#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A desktop window of a program the wallpaper manager does not know: a
full-screen window of type _NET_WM_WINDOW_TYPE_DESKTOP, in one colour,
lowered over the root window as a file manager's desktop is. Stays until
it is ended.

  desktopwindow.py COLOUR      (#rrggbb; on $DISPLAY)
"""

import sys

from Xlib import X, Xatom, display


def main(argv):
    colour = argv[1].lstrip('#')
    d = display.Display()
    screen = d.screen()
    root = screen.root
    geometry = root.get_geometry()
    pixel = d.screen().default_colormap.alloc_color(
        int(colour[0:2], 16) * 257, int(colour[2:4], 16) * 257, int(colour[4:6], 16) * 257).pixel
    w = root.create_window(0, 0, geometry.width, geometry.height, 0, screen.root_depth,
                           X.InputOutput, X.CopyFromParent, background_pixel=pixel,
                           event_mask=X.ExposureMask)
    w.set_wm_class('fond-inconnu', 'Fond-inconnu')
    w.set_wm_name('Bureau')
    w.change_property(d.intern_atom('_NET_WM_WINDOW_TYPE'), Xatom.ATOM, 32,
                      [d.intern_atom('_NET_WM_WINDOW_TYPE_DESKTOP')])
    w.map()
    w.configure(stack_mode=X.Below)
    d.sync()
    while True:
        d.next_event()


if __name__ == '__main__':
    sys.exit(main(sys.argv))
