#!/usr/bin/python3
# A VTE terminal (the widget of GNOME Terminal) in a window of its own, 200 x 60 cells of a
# monospace font, black background, running the command given; ends when the command does.
# usage: vte_terminal.py TITLE COMMAND [ARG]...
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import Gdk, GLib, Gtk, Pango, Vte  # noqa: E402

window = Gtk.Window(title=sys.argv[1])
terminal = Vte.Terminal()
terminal.set_font(Pango.FontDescription("Monospace 8"))
terminal.set_size(200, 60)
black, white = Gdk.RGBA(), Gdk.RGBA()
black.parse("#000000")
white.parse("#ffffff")
terminal.set_colors(white, black, None)
terminal.spawn_async(Vte.PtyFlags.DEFAULT, None, sys.argv[2:], None, GLib.SpawnFlags.SEARCH_PATH, None, None, -1, None, None)
terminal.connect("child-exited", lambda *_: Gtk.main_quit())
window.connect("destroy", Gtk.main_quit)
window.add(terminal)
window.show_all()
Gtk.main()
