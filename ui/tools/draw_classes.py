"""Class portraits: 12 classes, each a medallion with its own symbol; the female
portrait has a crimson rim, the male one a gold rim, so the pair stays apart."""
import sys

import numpy as np
from PIL import Image, ImageDraw

import paint as P
import shapes as S

SIZE = 30
SS = 12
U = SIZE * SS / 100.0  # symbols are drawn in a 100-unit square


def pts(seq):
    return [(x * U, y * U) for x, y in seq]


def e(d, cx, cy, r, fill=255):
    d.ellipse([(cx - r) * U, (cy - r) * U, (cx + r) * U, (cy + r) * U], fill=fill)


def ln(d, a, b, w, fill=255):
    S.thick_line(d, a, b, w, U, fill)


def shield(d):
    d.polygon(pts([(30, 28), (70, 28), (70, 50), (50, 76), (30, 50)]), fill=255)
    d.polygon(pts([(40, 36), (60, 36), (60, 49), (50, 64), (40, 49)]), fill=0)


def sword(d):
    ln(d, (50, 22), (50, 64), 8)
    d.polygon(pts([(46, 22), (54, 22), (50, 14)]), fill=255)
    ln(d, (36, 64), (64, 64), 7)
    ln(d, (50, 64), (50, 78), 6)
    e(d, 50, 81, 4)


def bow(d):
    d.arc([28 * U, 22 * U, 62 * U, 78 * U], 270, 90, fill=255, width=int(7 * U))
    ln(d, (45, 24), (45, 76), 2.5)
    ln(d, (28, 50), (72, 50), 3.5)
    d.polygon(pts([(72, 44), (80, 50), (72, 56)]), fill=255)


def flame(d):
    d.polygon(pts([(50, 18), (66, 42), (68, 60), (60, 76), (40, 76), (32, 60), (36, 44), (44, 52)]), fill=255)
    d.polygon(pts([(50, 46), (58, 60), (54, 72), (46, 72), (42, 62)]), fill=0)


def leaf(d):
    d.ellipse([30 * U, 24 * U, 70 * U, 76 * U], fill=255)
    d.polygon(pts([(22, 50), (50, 10), (78, 50)]), fill=0)
    d.ellipse([32 * U, 30 * U, 68 * U, 76 * U], fill=255)
    ln(d, (50, 34), (50, 82), 4, fill=0)
    ln(d, (50, 76), (50, 84), 4)


def drop(d):
    d.polygon(pts([(50, 16), (68, 50), (32, 50)]), fill=255)
    e(d, 50, 56, 19)
    e(d, 44, 56, 5, fill=0)


def crescent(d):
    e(d, 50, 50, 27)
    e(d, 60, 44, 24, fill=0)
    d.polygon(pts(S.star_points(68, 58, 9, 4, 4)), fill=255)


def star(d):
    d.polygon(pts(S.star_points(50, 52, 32, 13, 5)), fill=255)


def hammer(d):
    ln(d, (50, 38), (50, 82), 7)
    d.rectangle([28 * U, 20 * U, 72 * U, 40 * U], fill=255)
    d.rectangle([34 * U, 26 * U, 66 * U, 34 * U], fill=0)


def paw(d):
    e(d, 50, 62, 15)
    for cx, cy in ((30, 44), (42, 30), (58, 30), (70, 44)):
        e(d, cx, cy, 8)


def eye(d):
    d.ellipse([20 * U, 34 * U, 80 * U, 66 * U], fill=255)
    e(d, 50, 50, 12, fill=0)
    e(d, 50, 50, 5)


def coin(d):
    e(d, 50, 50, 28)
    e(d, 50, 50, 21, fill=0)
    d.polygon(pts([(50, 34), (62, 50), (50, 66), (38, 50)]), fill=255)


# One row per class, in the order of the page's class numbers (1 to 12): the
# symbol and the field colour (all within the page's dark crimson-plum range)
# that go with it.
CLASSES = [
    ("Féca", shield, ((120, 24, 36), (34, 8, 14))),
    ("Osamodas", paw, ((100, 56, 30), (30, 16, 8))),
    ("Enutrof", coin, ((124, 92, 40), (36, 26, 10))),
    ("Sram", eye, ((80, 24, 70), (24, 8, 20))),
    ("Xélor", crescent, ((64, 40, 90), (18, 10, 28))),
    ("Ecaflip", star, ((110, 80, 30), (34, 22, 8))),
    ("Eniripsa", drop, ((40, 54, 84), (12, 14, 26))),
    ("Iop", sword, ((96, 30, 24), (30, 10, 8))),
    ("Crâ", bow, ((70, 60, 28), (22, 18, 8))),
    ("Sadida", leaf, ((60, 70, 36), (16, 20, 10))),
    ("Sacrieur", flame, ((150, 40, 24), (44, 10, 8))),
    ("Pandawa", hammer, ((90, 60, 50), (26, 18, 14))),
]


def portrait(index, female):
    W = SIZE * SS
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))

    def disc(r):
        m = Image.new("L", (W, W), 0)
        ImageDraw.Draw(m).ellipse([W / 2 - r, W / 2 - r, W / 2 + r, W / 2 + r], fill=255)
        return m

    if female:
        rim = P.gradient_rows(W, W, [(0.0, (255, 190, 170)), (0.5, (200, 40, 56)), (1.0, (110, 12, 26))])
    else:
        rim = P.gradient_rows(W, W, [(0.0, (255, 240, 190)), (0.5, P.GOLD), (1.0, P.DARK_GOLD)])
    img = Image.alpha_composite(img, P.rgba_from(rim, disc(W * 0.49)))
    # a thin dark ring between rim and field
    img = Image.alpha_composite(img, P.rgba_from(np.full((W, W, 3), (30, 14, 8), float), disc(W * 0.41)))
    _, symbol, (inner, outer) = CLASSES[index]
    field = P.radial(W, W, W * 0.42, W * 0.36, W * 0.5, inner, outer)
    img = Image.alpha_composite(img, P.rgba_from(field, disc(W * 0.385)))
    sym = Image.new("L", (W, W), 0)
    symbol(ImageDraw.Draw(sym))
    # keep the symbol inside the field
    sym = Image.fromarray((np.asarray(sym, float) * np.asarray(disc(W * 0.36), float) / 255).astype(np.uint8))
    colour = P.gradient_rows(W, W, [(0.0, (255, 246, 214)), (1.0, P.CREAM if female else P.GOLD)])
    img = Image.alpha_composite(img, P.rgba_from(colour, sym))
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def main(out_dir):
    for i in range(len(CLASSES)):
        P.save_png(portrait(i, True), f"{out_dir}/{i + 1}_f.png")
        P.save_png(portrait(i, False), f"{out_dir}/{i + 1}_m.png")


if __name__ == "__main__":
    main(sys.argv[1])
