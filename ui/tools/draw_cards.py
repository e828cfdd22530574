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
    arr += P.glow(W, H, 450, 110, 260, (255, 140, 60), 0.55)
    arr += P.glow(W, H, 450, 95, 90, (255, 220, 150), 0.35)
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

    arr = P.paint(arr, P.mask_layer((W, H), SS, ground_shape), (24, 10, 16))

    # The monster: a horned beast rearing up, claws out, on the right.
    mx, mg = 470, float(ground[470]) + 2

    def monster(d, s):
        # body and haunch
        S.ellipse(d, mx + 20, mg - 42, 62, 40, s)
        S.ellipse(d, mx - 18, mg - 70, 40, 46, s)
        # neck and head leaning towards the heroes
        S.poly(d, [(mx - 40, mg - 100), (mx - 10, mg - 108), (mx - 62, mg - 146), (mx - 86, mg - 132)], s)
        S.ellipse(d, mx - 82, mg - 140, 22, 15, s)
        S.poly(d, [(mx - 96, mg - 146), (mx - 126, mg - 136), (mx - 98, mg - 130)], s)  # snout
        S.poly(d, [(mx - 98, mg - 132), (mx - 122, mg - 126), (mx - 96, mg - 124)], s)  # jaw
        # horns
        S.poly(d, [(mx - 76, mg - 152), (mx - 58, mg - 182), (mx - 66, mg - 150)], s)
        S.poly(d, [(mx - 88, mg - 152), (mx - 84, mg - 178), (mx - 80, mg - 150)], s)
        # wings
        S.poly(d, [(mx - 10, mg - 96), (mx + 40, mg - 178), (mx + 70, mg - 150), (mx + 110, mg - 172),
                   (mx + 112, mg - 120), (mx + 150, mg - 128), (mx + 120, mg - 90), (mx + 30, mg - 70)], s)
        # front arm with claws
        S.thick_line(d, (mx - 30, mg - 88), (mx - 70, mg - 70), 10, s)
        for k in range(3):
            S.thick_line(d, (mx - 70, mg - 70), (mx - 86, mg - 76 + k * 6), 2.5, s)
        # legs
        S.thick_line(d, (mx + 40, mg - 30), (mx + 50, mg), 16, s)
        S.thick_line(d, (mx - 20, mg - 40), (mx - 30, mg), 14, s)
        # tail
        for t in range(30):
            a = t / 29
            S.ellipse(d, mx + 80 + a * 90, mg - 20 - 22 * math.sin(a * 3.0), 9 * (1 - a) + 1.5, 9 * (1 - a) + 1.5, s)
        S.poly(d, [(mx + 170, mg - 14), (mx + 186, mg - 30), (mx + 178, mg - 8)], s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, monster), (20, 6, 12))
    # its eye
    def eye(d, s):
        S.ellipse(d, mx - 88, mg - 143, 2.4, 1.6, s)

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
    gen = P.rng(673191)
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
    def opening(d, s):
        d.rectangle([(hx - 44) * s, (hy - 30) * s, (hx + 44) * s, (hy + 60) * s], fill=255)
        S.ellipse(d, hx, hy - 30, 44, 28, s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, opening), (18, 8, 8))
    arr += P.glow(W, H, hx, hy + 10, 260, (255, 130, 40), 0.45)
    def fire(d, s):
        for k in range(9):
            fx = hx - 28 + k * 7
            fh = 16 + 22 * math.sin(k * 1.7) ** 2
            S.poly(d, [(fx - 6, hy + 26), (fx + 6, hy + 26), (fx + gen.uniform(-3, 3), hy + 26 - fh)], s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, fire), (255, 176, 70))
    arr += P.glow(W, H, hx, hy + 16, 30, (255, 240, 190), 0.8)

    # Hanging lanterns.
    for lx in (110, 300, 420):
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
