#!/usr/bin/env python3
"""Draws the picture of Qarvo's parts (docs/house.svg): the host's things on top, the program
qarvo, the virtual board, the doorway between board and firmware, and the firmware's layers at
the bottom, with what flows between them. Usage: tools/draw_house.py [OUT.svg]"""
import sys
from xml.sax.saxutils import escape

W = 1080
out = []


def box(x, y, w, h, title, lines=(), fill="#ffffff", stroke="#445", bold=True, size=13):
    out.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="6" fill="{fill}" '
               f'stroke="{stroke}" stroke-width="1.5"/>')
    weight = "bold" if bold else "normal"
    out.append(f'<text x="{x + w / 2}" y="{y + 18}" text-anchor="middle" font-size="{size}" '
               f'font-weight="{weight}">{escape(title)}</text>')
    for i, line in enumerate(lines):
        out.append(f'<text x="{x + w / 2}" y="{y + 36 + i * 15}" text-anchor="middle" '
                   f'font-size="11" fill="#333">{escape(line)}</text>')


def band(y, h, label, fill):
    out.append(f'<rect x="10" y="{y}" width="{W - 20}" height="{h}" rx="10" fill="{fill}" '
               f'stroke="none"/>')
    out.append(f'<text x="24" y="{y + 20}" font-size="14" font-weight="bold" '
               f'fill="#223">{escape(label)}</text>')


def arrow(x1, y1, x2, y2, label="", both=False):
    start = ' marker-start="url(#head)"' if both else ""
    out.append(f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="#a33" stroke-width="1.6" '
               f'marker-end="url(#head)"{start}/>')
    if label:
        out.append(f'<text x="{(x1 + x2) / 2 + 6}" y="{(y1 + y2) / 2 + 4}" font-size="11" '
                   f'fill="#a33">{escape(label)}</text>')


# Eight columns: a thing of one band sits above the thing of the next band it talks to.
COL, GAP = 116, 12


def cx(col, span=1):
    return 40 + col * (COL + GAP), span * COL + (span - 1) * GAP


def at(col, span, y, h, title, lines=(), **kw):
    x, w = cx(col, span)
    box(x, y, w, h, title, lines, **kw)


def mid(col, span=1):
    x, w = cx(col, span)
    return x + w / 2


# The host: what a person and the machine give and take.
band(10, 90, "the host", "#eef3e6")
for col, (t, ls) in enumerate([("terminal", ["curses"]), ("window", ["SDL2"]),
                               ("script", ["--script FILE"]), ("command line", ["options"]),
                               ("host folders", ["--drive A=DIR"]), ("audio device", ["SDL2, live"]),
                               ("WAV, VCD, PNG", ["--wav, --vcd, shots"]),
                               ("LIRC receiver", ["--ir, mode2"])]):
    at(col, 1, 38, 52, t, ls, fill="#fbfdf7")

# The program.
band(120, 110, "sim/: the program qarvo", "#e6eef8")
at(0, 3, 150, 68, "front ends and the session",
   ["terminal, window or none: they show the glass and", "the console; keys and clicks press buttons"])
at(3, 1, 150, 68, "runner, pacer", ["boots the board;", "wall clock or fast"])
at(5, 2, 150, 68, "sound out", ["live to the device, and the", "WAV file (44.1 kHz)"])
at(7, 1, 150, 68, "live receiver", ["timings as", "they come"])

# The board.
band(250, 250, "board/: the virtual board, in virtual time", "#f8efe2")
at(0, 3, 280, 60, "remote", ["the remote in your hand: RC-5, NEC,", "short header, lircd.conf remotes"])
at(3, 1, 280, 60, "core", ["clock, events,", "I/O, memory, IRQs"])
at(4, 1, 280, 60, "services", ["BIOS, kernel,", "DOS drives"])
at(5, 2, 280, 60, "sound", ["decode, shape, convert:", "the pipeline to the sinks"])
at(0, 2, 360, 60, "peripherals", ["PIO, chip selects,", "timer 1, DMA"])
at(2, 6, 360, 60, "devices (the chips)",
   ["VS1001 MPEG decoder, SED1520 LCD controllers with the backlight, infrared receiver"])
at(0, 8, 440, 46, "doorway (the board's half)",
   ["the firmware's port accesses and waits, console and DOS calls, as the BIOS answers them"])

# The firmware.
band(520, 230, "src/: the firmware, as on the controller", "#efe6f5")
at(0, 8, 550, 46, "platform (the firmware's half of the doorway)",
   ["cpu.h, console.h, dos.h, heap.h: the only way out"])
layers = [("app", "browser, player, screens, the learning dialog"),
          ("settings, remote", "QARVO.INI; infrared capture and one decoder per protocol"),
          ("lib/audio, lib/video", "the VS1001 driver; the LCD, its screen object, the font"),
          ("lib/helper, lib/keys", "helpers; key codes and the key queue")]
for i, (t, d) in enumerate(layers):
    at(0, 5, 604 + i * 36, 30, f"{t}: {d}", bold=False, size=12)
x, _ = cx(5)
for i, line in enumerate(["each layer includes only its own", "and lower ones; every boot begins",
                          "with a cold start that sets each", "module as at power-on"]):
    out.append(f'<text x="{x + 12}" y="{622 + i * 16}" font-size="12" fill="#333">{line}</text>')

# What flows.
arrow(mid(0), 90, mid(0), 150, both=True)
arrow(mid(1), 90, mid(1), 150, both=True)
arrow(mid(2), 90, mid(2), 150)
arrow(mid(3), 90, mid(3), 150)
arrow(mid(4), 90, mid(4), 280, "files", both=True)
arrow(mid(5), 150, mid(5), 90)
arrow(mid(6), 150, mid(6), 90)
arrow(mid(7), 90, mid(7), 150)
arrow(366, 218, 366, 280, "presses")
arrow(mid(3), 218, mid(3), 280, "time")
arrow(mid(5, 2), 280, mid(5, 2), 218, "PCM")
arrow(mid(7), 218, mid(7), 360, "pulses")
arrow(366, 340, 366, 360, "IR light")
arrow(mid(5, 2), 360, mid(5, 2), 340, "MP3 frames")
arrow(mid(3, 2), 486, mid(3, 2), 550, "port I/O, service calls", both=True)

svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="760" '
       f'viewBox="0 0 {W} 760" font-family="DejaVu Sans, Verdana, sans-serif">',
       '<defs><marker id="head" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" '
       'markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z" fill="#a33"/>'
       '</marker></defs>',
       f'<rect width="{W}" height="760" fill="#ffffff"/>'] + out + ['</svg>']
path = sys.argv[1] if len(sys.argv) > 1 else "docs/house.svg"
with open(path, "w") as f:
    f.write("\n".join(svg) + "\n")
