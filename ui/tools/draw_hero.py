"""The welcome picture: a dusk landscape behind the welcome text. The text sits
on the left, so the light (sun, castle) is on the right and the left is darker."""
import sys

import numpy as np

import paint as P
import shapes as S

W, H = 1430, 405
SS = 3  # supersampling for the silhouettes
SUN_X, SUN_Y = 1085, 262


def sky():
    arr = P.gradient_rows(W, H, [
        (0.0, (20, 14, 30)),
        (0.35, (58, 26, 44)),
        (0.62, (132, 48, 46)),
        (0.78, (214, 118, 62)),
        (0.92, (246, 196, 120)),
        (1.0, (250, 214, 146)),
    ])
    # The setting sun on the right, with a wide warm halo.
    arr += P.glow(W, H, SUN_X, SUN_Y, 560, (120, 56, 20), 0.55)
    arr += P.glow(W, H, SUN_X, SUN_Y, 160, (255, 190, 110), 0.6)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
    sun = np.clip(1.0 - (np.sqrt((xx - SUN_X) ** 2 + (yy - SUN_Y) ** 2) - 30) / 1.5, 0, 1)
    arr = arr * (1 - sun[:, :, None]) + np.array([255, 238, 196]) * sun[:, :, None]
    return arr


def stars(arr, gen):
    """Faint first stars, only where the sky is already dark."""
    def draw(d, s):
        for _ in range(90):
            x, y = gen.uniform(0, W), gen.uniform(0, 150) ** 1.0
            r = gen.uniform(0.35, 0.9)
            S.ellipse(d, x, y, r, r, s)

    m = P.mask_layer((W, H), SS, draw)
    xs = np.arange(W)[None, :]
    ys = np.arange(H)[:, None]
    fade = np.clip(1.0 - ys / 170.0, 0, 1) * np.clip(1.0 - (xs - 600) / 700.0, 0.15, 1)
    k = np.asarray(m, float) / 255.0 * fade * 0.8
    return arr * (1 - k[:, :, None]) + np.array([255, 240, 214]) * k[:, :, None]


def mist(arr, y, height, colour, strength):
    ys = np.arange(H)[:, None]
    band = np.exp(-((ys - y) / height) ** 2) * strength
    return arr * (1 - band[:, :, None]) + np.array(colour) * band[:, :, None]


def clouds(arr, gen):
    """Long thin bands of cloud lit from below."""
    for i in range(7):
        y = gen.uniform(70, 230)
        x0 = gen.uniform(-200, W - 200)
        length = gen.uniform(260, 620)
        thick = gen.uniform(4, 10)

        def draw(d, s, y=y, x0=x0, length=length, thick=thick):
            S.ellipse(d, x0 + length / 2, y, length / 2, thick, s)
            S.ellipse(d, x0 + length * 0.62, y - thick * 0.8, length * 0.28, thick * 0.9, s)

        m = P.blur_mask(P.mask_layer((W, H), 1, draw), 3.5)
        warm = 0.25 + 0.75 * np.clip((y - 60) / 180, 0, 1)
        colour = P.lerp((70, 34, 58), (250, 170, 110), warm)
        arr = P.paint(arr, m, colour, 0.55)
    return arr


def layer(arr, ys, colour, extra=None, blur=0.0, foot=None):
    def draw(d, s):
        S.poly(d, [(x, y) for x, y in enumerate(ys)] + [(W - 1, H), (0, H)], s)
        if extra:
            extra(d, s)

    m = P.mask_layer((W, H), SS, draw)
    if blur:
        m = P.blur_mask(m, blur)
    if foot is not None:
        top = float(np.min(ys)) / H
        colour = P.gradient_rows(W, H, [(0.0, colour), (top, colour), (min(1.0, top + 0.25), foot), (1.0, foot)])
    return P.paint(arr, m, colour)


def main(out):
    gen = P.rng(1430405)
    arr = sky()
    arr = clouds(arr, gen)
    arr = stars(arr, gen)

    # Far range: cool, hazy, lit by the sky.
    far = S.ridge(W, 262, 34, gen, octaves=6, roughness=0.55, cells=5)
    arr = layer(arr, far, (134, 62, 70), blur=0.6, foot=(92, 40, 56))
    arr = mist(arr, 292, 16, (200, 110, 90), 0.35)

    # Middle range with the castle on its highest point right of centre.
    mid = S.ridge(W, 300, 26, gen, octaves=5, roughness=0.5, cells=4)
    # a hill for the castle
    xs = np.arange(W)
    mid -= 48 * np.exp(-((xs - 960) / 110.0) ** 2)
    cx = 960
    ground = float(mid[cx]) + 4

    def castle(d, s):
        S.castle(d, cx, ground, 1.25, s)

    arr = layer(arr, mid, (74, 30, 44), extra=castle, foot=(46, 18, 30))
    arr = mist(arr, 330, 12, (150, 70, 70), 0.28)
    # castle windows catch the last light
    def windows(d, s):
        for wx, wy in ((cx - 3, ground - 40), (cx + 3, ground - 40), (cx - 40, ground - 28), (cx + 42, ground - 24)):
            d.rectangle([(wx - 1) * s, (wy - 2.5) * s, (wx + 1) * s, (wy + 2.5) * s], fill=255)

    arr = P.paint(arr, P.mask_layer((W, H), SS, windows), (255, 196, 110), 0.9)

    # Near hills with trees; darkest, plum-black.
    near = S.ridge(W, 345, 22, gen, octaves=5, roughness=0.5, cells=3)
    near += 20 * np.exp(-((xs - 200) / 260.0) ** 2) * -1

    def trees(d, s):
        for _ in range(60):
            x = int(gen.uniform(0, W))
            if 1020 < x < 1160 and gen.uniform() < 0.8:
                continue  # keep the sun's reflection open
            h = gen.uniform(18, 46)
            if gen.uniform() < 0.7:
                S.pine(d, x, float(near[x]) + 3, h, s)
            else:
                S.round_tree(d, x, float(near[x]) + 3, h * 0.8, s)

    arr = layer(arr, near, (36, 16, 26), extra=trees, foot=(22, 10, 16))

    # Foreground ridge and a lone traveller with a staff looking at the castle.
    fore = S.ridge(W, 384, 10, gen, octaves=4, roughness=0.5, cells=3)
    fore -= 26 * np.exp(-((xs - 760) / 140.0) ** 2)
    tx = 760
    tg = float(fore[tx]) + 1

    def traveller(d, s):
        hand = S.figure(d, tx, tg, 40, s, pose="stand")
        S.thick_line(d, (hand[0], hand[1] - 14), (hand[0] + 1, tg), 1.6, s)
        # a cape blowing back
        S.poly(d, [(tx - 3, tg - 33), (tx - 18, tg - 14), (tx - 6, tg - 18)], s)
        for x in (280, 520, 1290, 1360):
            S.pine(d, x, float(fore[x]) + 4, gen.uniform(40, 70), s)

    arr = layer(arr, fore, (14, 8, 12), extra=traveller)

    # Birds heading home.
    def birds(d, s):
        for bx, by, sp in ((1010, 140, 12), (1034, 150, 9), (1052, 132, 10), (1180, 178, 8), (1196, 170, 7)):
            S.bird(d, bx, by, sp, s)

    arr = P.paint(arr, P.mask_layer((W, H), SS, birds), (40, 18, 28), 0.95)

    # Keep the left calm and dark under the welcome text.
    left = np.clip(1.0 - xs / 820.0, 0, 1) ** 1.4
    arr *= (1.0 - 0.62 * left)[None, :, None]
    arr = P.vignette(arr, 0.35)
    arr = P.add_grain(arr, 7, 1.6)
    P.save_png(P.to_image(arr), out)


if __name__ == "__main__":
    main(sys.argv[1])
