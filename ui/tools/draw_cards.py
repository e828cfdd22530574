"""The two card pictures: the news card (adventurers facing a monster) and the
community card (a warm tavern). Both are covered from below by the card's text
block, so the action stays in the upper part."""
import math
import sys

import numpy as np

import paint as P
import shapes as S

SS = 3


def news(out):
    W, H = 650, 191
    gen = P.rng(650191)
    arr = P.gradient_rows(W, H, [(0.0, (28, 12, 22)), (0.45, (96, 22, 30)), (0.75, (190, 70, 40)), (1.0, (70, 20, 24))])
    # A burning glow behind the monster.
    arr += P.glow(W, H, 430, 120, 260, (255, 140, 60), 0.55)
    arr += P.glow(W, H, 430, 110, 90, (255, 220, 150), 0.35)
    # Embers.
    def embers(d, s):
        for _ in range(70):
            x, y = gen.uniform(250, 650), gen.uniform(0, 150)
            r = gen.uniform(0.4, 1.3)
            S.ellipse(d, x, y, r, r, s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, embers), (255, 200, 120), 0.8)

    ground = S.ridge(W, 150, 6, gen, octaves=3, cells=3)

    # Rocky ground
    def ground_shape(d, s):
        S.poly(d, [(x, y) for x, y in enumerate(ground)] + [(W - 1, H), (0, H)], s)

    # Distant crags and a ruined arch for depth.
    far = S.ridge(W, 118, 16, gen, octaves=4, cells=4)

    def crags(d, s):
        S.poly(d, [(x, y) for x, y in enumerate(far)] + [(W - 1, H), (0, H)], s)
        d.rectangle([30 * s, 64 * s, 42 * s, 130 * s], fill=255)
        d.rectangle([82 * s, 86 * s, 94 * s, 130 * s], fill=255)
        d.arc([30 * s, 40 * s, 94 * s, 100 * s], 180, 320, fill=255, width=int(10 * s))

    arr = P.paint(arr, P.mask_layer((W, H), SS, crags), (56, 16, 24), 0.9)
    arr = P.paint(arr, P.mask_layer((W, H), SS, ground_shape), (24, 10, 16))

    # The monster: a horned, winged beast rearing up on the right, all of it in frame.
    mx, mg, k = 470, float(ground[470]) + 2, 0.8

    def at(x, y):
        return (mx + x * k, mg + y * k)

    def monster(d, s):
        def p(points):
            S.poly(d, [at(x, y) for x, y in points], s)

        def el(x, y, rx, ry):
            cx, cy = at(x, y)
            S.ellipse(d, cx, cy, rx * k, ry * k, s)

        def ln(a, b, w):
            S.thick_line(d, at(*a), at(*b), w * k, s)

        el(24, -48, 66, 30)
        el(-22, -70, 34, 38)
        el(48, -34, 24, 28)  # haunch
        ln((-8, -36), (-18, -12), 12)  # foreleg bent under
        p([(-40, -100), (-10, -108), (-62, -146), (-86, -132)])
        el(-82, -140, 22, 15)
        p([(-96, -146), (-126, -136), (-98, -130)])
        p([(-98, -132), (-122, -124), (-96, -122)])
        p([(-76, -152), (-58, -182), (-66, -150)])
        p([(-88, -152), (-84, -178), (-80, -150)])
        # spines down the back
        for i in range(6):
            bx, by = -30 + i * 16, -112 + i * 10
            p([(bx - 6, by + 4), (bx + 2, by - 12), (bx + 8, by + 6)])
        p([(-10, -96), (40, -178), (70, -150), (110, -172), (112, -120), (150, -128), (120, -90), (30, -70)])
        ln((-30, -88), (-70, -70), 10)
        for j in range(3):
            ln((-70, -70), (-86, -76 + j * 6), 2.5)
        ln((56, -24), (64, -2), 14)
        ln((64, -2), (50, 0), 8)
        ln((-18, -12), (-34, 0), 10)
        for t in range(30):
            a = t / 29
            r = 9 * (1 - a) + 1.5
            el(80 + a * 90, -20 - 22 * math.sin(a * 3.0), r, r)
        p([(170, -14), (186, -30), (178, -8)])

    arr = P.paint(arr, P.mask_layer((W, H), SS, monster), (20, 6, 12))
    # wing membranes catch the fire light
    def membrane(d, s):
        S.poly(d, [at(x, y) for x, y in ((10, -110), (42, -166), (66, -144), (100, -160), (102, -122), (60, -96))], s)

    arr = P.paint(arr, P.blur_mask(P.mask_layer((W, H), SS, membrane), 2), (110, 30, 26), 0.55)
    # its eye
    def eye(d, s):
        ex, ey = at(-88, -143)
        S.ellipse(d, ex, ey, 2.0, 1.4, s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, eye), (255, 214, 110))

    # Three adventurers on the left: a sword-bearer, an archer and a mage.
    def heroes(d, s):
        x1, g1 = 150, float(ground[150]) + 2
        hand = S.figure(d, x1, g1, 66, s, pose="raise")
        S.thick_line(d, hand, (hand[0] + 16, hand[1] - 36), 3.2, s)  # sword
        S.thick_line(d, (hand[0] - 6, hand[1] + 2), (hand[0] + 6, hand[1] - 2), 3, s)  # guard
        S.ellipse(d, x1 + 10, g1 - 38, 11, 14, s)  # shield
        x2, g2 = 96, float(ground[96]) + 2
        hand = S.figure(d, x2, g2, 58, s, pose="reach")
        # bow and drawn string
        d.arc([(hand[0] - 8) * s, (hand[1] - 24) * s, (hand[0] + 8) * s, (hand[1] + 24) * s], 270, 90, fill=255,
              width=int(2.4 * s))
        S.thick_line(d, (hand[0], hand[1] - 23), (hand[0] - 18, hand[1]), 1.0, s)
        S.thick_line(d, (hand[0], hand[1] + 23), (hand[0] - 18, hand[1]), 1.0, s)
        x3, g3 = 212, float(ground[212]) + 2
        hand = S.figure(d, x3, g3, 60, s, pose="reach")
        S.thick_line(d, (hand[0] - 4, hand[1] + 40), (hand[0] + 6, hand[1] - 20), 2.6, s)  # staff
        # pointed hat
        S.poly(d, [(x3 - 10, g3 - 56), (x3 + 12, g3 - 56), (x3 - 6, g3 - 80)], s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, heroes), (14, 6, 10))
    # the mage's spell: a bright orb flying at the beast
    arr += P.glow(W, H, 290, 96, 40, (255, 230, 160), 0.9)
    arr += P.glow(W, H, 250, 100, 80, (230, 120, 60), 0.25)
    # an arrow in flight
    def arrow(d, s):
        S.thick_line(d, (320, 70), (356, 62), 1.2, s)
        S.poly(d, [(356, 59), (364, 61), (357, 65)], s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, arrow), (30, 10, 14))
    arr = P.vignette(arr, 0.35)
    arr = P.add_grain(arr, 11, 1.5)
    P.save_png(P.to_image(arr), out)


def community(out):
    W, H = 673, 191
    # Wooden wall with planks.
    arr = P.gradient_rows(W, H, [(0.0, (44, 22, 18)), (0.6, (72, 36, 24)), (1.0, (30, 14, 14))])
    xs = np.arange(W)
    plank = (np.sin(xs / 38.0 * math.pi) ** 8)[None, :, None]
    arr *= 1.0 - 0.25 * plank
    grain = P.rng(5).normal(0, 1, (1, W))
    arr *= (1.0 + 0.05 * np.repeat(grain, H, axis=0))[:, :, None]
    # A beam across the top.
    arr[8:22] = arr[8:22] * 0.55
    # The hearth at the right: stone arch with fire.
    hx, hy = 560, 132

    def hearth(d, s):
        d.rectangle([(hx - 70) * s, (hy - 80) * s, (hx + 70) * s, H * s], fill=255)

    arr = P.paint(arr, P.mask_layer((W, H), SS, hearth), (58, 44, 40))

    def mortar(d, s):
        for row, y in enumerate(range(hy - 80, H, 12)):
            d.line([((hx - 70) * s, y * s), ((hx + 70) * s, y * s)], fill=255, width=int(1.2 * s))
            off = 0 if row % 2 else 11
            for x in range(hx - 70 + off, hx + 70, 22):
                d.line([(x * s, y * s), (x * s, (y + 12) * s)], fill=255, width=int(1.2 * s))

    arr = P.paint(arr, P.mask_layer((W, H), SS, mortar), (30, 20, 18), 0.8)
    def opening(d, s):
        d.rectangle([(hx - 44) * s, (hy - 30) * s, (hx + 44) * s, (hy + 60) * s], fill=255)
        S.ellipse(d, hx, hy - 30, 44, 28, s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, opening), (18, 8, 8))
    arr += P.glow(W, H, hx, hy + 10, 260, (255, 130, 40), 0.45)
    def flames(scale_h, spread):
        def draw(d, s):
            for k in range(9):
                fx = hx + (k - 4) * 7 * spread
                fh = (18 + 24 * math.sin(k * 1.7) ** 2) * scale_h * (1 - abs(k - 4) / 7)
                lean = math.sin(k * 2.3) * 4
                S.poly(d, [(fx - 7 * spread, hy + 26), (fx + 7 * spread, hy + 26), (fx + lean, hy + 26 - fh)], s)
        return draw

    arr = P.paint(arr, P.blur_mask(P.mask_layer((W, H), SS, flames(1.15, 1.0)), 1.5), (214, 70, 30))
    arr = P.paint(arr, P.blur_mask(P.mask_layer((W, H), SS, flames(0.8, 0.8)), 1.2), (255, 160, 60))
    arr = P.paint(arr, P.blur_mask(P.mask_layer((W, H), SS, flames(0.45, 0.55)), 1.0), (255, 232, 150))
    # logs
    def logs(d, s):
        S.thick_line(d, (hx - 30, hy + 30), (hx + 24, hy + 24), 6, s)
        S.thick_line(d, (hx - 22, hy + 24), (hx + 30, hy + 31), 6, s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, logs), (40, 18, 12))
    arr += P.glow(W, H, hx, hy + 16, 30, (255, 240, 190), 0.8)

    # A night window between the beams, with a moon.
    def window(d, s):
        d.rectangle([196 * s, 34 * s, 246 * s, 96 * s], fill=255)

    def window_frame(d, s):
        d.rectangle([192 * s, 30 * s, 250 * s, 100 * s], outline=255, width=int(5 * s))
        d.line([(221 * s, 30 * s), (221 * s, 100 * s)], fill=255, width=int(3 * s))
        d.line([(192 * s, 64 * s), (250 * s, 64 * s)], fill=255, width=int(3 * s))

    arr = P.paint(arr, P.mask_layer((W, H), SS, window), P.gradient_rows(W, H, [(0, (22, 26, 58)), (0.5, (48, 40, 80)), (1, (48, 40, 80))]))
    arr = P.paint(arr, P.mask_layer((W, H), SS, lambda d, s: S.ellipse(d, 236, 46, 5, 5, s)), (240, 230, 200))
    arr = P.paint(arr, P.mask_layer((W, H), SS, window_frame), (34, 16, 12))

    # Shelves of bottles on the left wall and a stack of barrels.
    def shelves(d, s):
        for y in (52, 82):
            d.rectangle([14 * s, y * s, 74 * s, (y + 3) * s], fill=255)
        for i, x in enumerate(range(18, 72, 9)):
            for y in (52, 82):
                hgt = 12 + (i * 7 + y) % 7
                d.rectangle([x * s, (y - hgt + 5) * s, (x + 5) * s, y * s], fill=255)
                d.rectangle([(x + 1.5) * s, (y - hgt) * s, (x + 3.5) * s, (y - hgt + 5) * s], fill=255)

    arr = P.paint(arr, P.mask_layer((W, H), SS, shelves), (26, 12, 10))
    def barrels(d, s):
        for bx, by in ((472, 170), (500, 170), (486, 146)):
            S.ellipse(d, bx, by, 14, 13, s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, barrels), (40, 20, 14))
    def hoops(d, s):
        for bx, by in ((472, 170), (500, 170), (486, 146)):
            S.ellipse(d, bx, by, 14, 13, s)
            S.ellipse(d, bx, by, 11, 10, s, fill=0)
            S.ellipse(d, bx, by, 3, 3, s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, hoops), (150, 96, 50), 0.7)

    # Hanging lanterns.
    for lx in (110, 330, 420):
        def lantern(d, s, lx=lx):
            S.thick_line(d, (lx, 22), (lx, 44), 1.0, s)
            d.rectangle([(lx - 6) * s, 44 * s, (lx + 6) * s, 60 * s], fill=255)

        arr = P.paint(arr, P.mask_layer((W, H), SS, lantern), (30, 14, 10))
        arr += P.glow(W, H, lx, 52, 90, (255, 170, 70), 0.35)
        arr += P.glow(W, H, lx, 52, 10, (255, 230, 170), 0.9)

    # A table with patrons raising mugs, silhouetted against the warm room.
    def patrons(d, s):
        d.rectangle([60 * s, 128 * s, 420 * s, 136 * s], fill=255)
        S.thick_line(d, (80, 136), (80, 191), 6, s)
        S.thick_line(d, (400, 136), (400, 191), 6, s)
        for x, h, pose in ((100, 92, "toast"), (170, 86, "stand"), (250, 96, "toast"), (330, 88, "toast")):
            hand = S.figure(d, x, 191, h, s, pose=pose)
            if pose == "toast":
                d.rectangle([(hand[0] - 4) * s, (hand[1] - 10) * s, (hand[0] + 4) * s, hand[1] * s], fill=255)
        # mugs on the table
        for x in (140, 210, 290, 370):
            d.rectangle([(x - 4) * s, 118 * s, (x + 4) * s, 128 * s], fill=255)

    arr = P.paint(arr, P.mask_layer((W, H), SS, patrons), (16, 8, 8))
    arr = P.vignette(arr, 0.4)
    arr = P.add_grain(arr, 13, 1.5)
    P.save_png(P.to_image(arr), out)


if __name__ == "__main__":
    news(sys.argv[1])
    community(sys.argv[2])
