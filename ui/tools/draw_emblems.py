"""The logo wordmark, the sidebar crest, the album cover and the window icons.
All are drawn large and shrunk, so edges stay smooth at their small sizes."""
import math
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

import paint as P
import shapes as S


def metal(size, top=P.LIGHT_GOLD, mid=P.GOLD, low=P.DARK_GOLD, bands=True):
    """A metallic gold fill: light at the top, a dark band, warm again below."""
    w, h = size
    if bands:
        stops = [(0.0, (255, 240, 190)), (0.3, top), (0.48, mid), (0.55, low), (0.7, mid), (1.0, (140, 80, 30))]
    else:
        stops = [(0.0, top), (0.5, mid), (1.0, low)]
    return P.gradient_rows(w, h, stops)


def shield_points(cx, top, w, h):
    """A heater shield outline, pointed at the bottom."""
    pts = [(cx - w / 2, top), (cx + w / 2, top)]
    steps = 24
    for i in range(1, steps + 1):
        t = i / steps
        x = cx + w / 2 * math.cos(t * math.pi / 2)
        y = top + h * 0.45 + (h * 0.55) * math.sin(t * math.pi / 2)
        pts.append((x, y))
    for i in range(steps, -1, -1):
        t = i / steps
        x = cx - w / 2 * math.cos(t * math.pi / 2)
        y = top + h * 0.45 + (h * 0.55) * math.sin(t * math.pi / 2)
        pts.append((x, y))
    return pts


def scaled(pts, s):
    return [(x * s, y * s) for x, y in pts]


def crest_image(size_w, size_h, ss=8):
    """A crimson shield on a gold rim with a gold crown-and-V device, on transparency."""
    W, H = size_w * ss, size_h * ss
    u = W / 100.0  # drawn in 100-unit space, width-wise

    def m(draw_fn):
        img = Image.new("L", (W, H), 0)
        draw_fn(ImageDraw.Draw(img))
        return img

    outer = shield_points(50, 16, 84, 86)
    inner = shield_points(50, 21, 74, 76)
    outer_m = m(lambda d: d.polygon(scaled(outer, u), fill=255))
    inner_m = m(lambda d: d.polygon(scaled(inner, u), fill=255))
    base = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    gold = P.rgba_from(metal((W, H)), outer_m)
    base = Image.alpha_composite(base, gold)
    field = P.radial(W, H, W * 0.42, H * 0.35, W * 0.7, (200, 30, 46), (70, 8, 20))
    base = Image.alpha_composite(base, P.rgba_from(field, inner_m))
    # a thin dark line inside the rim
    ring = m(lambda d: d.line(scaled(inner + [inner[0]], u), fill=255, width=int(1.2 * u)))
    base = Image.alpha_composite(base, P.rgba_from(np.full((H, W, 3), (60, 24, 10), float), ring))

    # crown on top of the shield
    crown = [(30, 18), (30, 4), (38, 11), (44, 1), (50, 9), (56, 1), (62, 11), (70, 4), (70, 18)]
    crown_m = m(lambda d: d.polygon(scaled(crown, u), fill=255))
    base = Image.alpha_composite(base, P.rgba_from(metal((W, H), bands=False), crown_m))
    gems = m(lambda d: [d.ellipse(scaled([(x - 2.2, 11.5), (x + 2.2, 15.5)], u), fill=255) for x in (40, 50, 60)])
    base = Image.alpha_composite(base, P.rgba_from(np.full((H, W, 3), (168, 12, 28), float), gems))

    # the device: a bold gold V with a small diamond above
    f = P.font(P.SERIF_BOLD, int(48 * u))
    def v(d):
        box = d.textbbox((0, 0), "V", font=f)
        tw, th = box[2] - box[0], box[3] - box[1]
        d.text((50 * u - tw / 2 - box[0], 60 * u - th / 2 - box[1]), "V", font=f, fill=255)
        d.polygon(scaled([(50, 28), (54, 33), (50, 38), (46, 33)], u), fill=255)

    v_m = m(v)
    shadow = v_m.filter(ImageFilter.GaussianBlur(1.5 * u))
    shadow_layer = Image.new("RGBA", (W, H), (20, 0, 5, 0))
    shadow_layer.putalpha(shadow.point(lambda a: a * 0.8))
    shifted = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    shifted.paste(shadow_layer, (int(u), int(1.5 * u)))
    base = Image.alpha_composite(base, shifted)
    base = Image.alpha_composite(base, P.rgba_from(metal((W, H)), v_m))
    return base.resize((size_w, size_h), Image.LANCZOS)


def crest(out):
    P.save_png(crest_image(100, 106), out)


def logo(out):
    """The wordmark VALMORIN in engraved gold, with ornaments, on transparency."""
    w, h, ss = 380, 188, 4
    W, H = w * ss, h * ss
    f = P.font(P.SERIF_BOLD, 66 * ss)
    text = "VALMORIN"
    mask = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(mask)
    box = d.textbbox((0, 0), text, font=f)
    tw, th = box[2] - box[0], box[3] - box[1]
    # squeeze the word to fit with margins
    word = Image.new("L", (tw + 8 * ss, th + 8 * ss), 0)
    ImageDraw.Draw(word).text((4 * ss - box[0], 4 * ss - box[1]), text, font=f, fill=255)
    target_w = 352 * ss
    word = word.resize((target_w, int(word.height * 0.92)), Image.LANCZOS)
    top = 52 * ss
    mask.paste(word, ((W - target_w) // 2, top))
    word_box = (0, top, W, top + word.height)

    # ornament: a rule with a diamond above the word and a smaller tagline rule below
    orn = Image.new("L", (W, H), 0)
    od = ImageDraw.Draw(orn)
    cy = 34 * ss
    od.line([(60 * ss, cy), (165 * ss, cy)], fill=255, width=3 * ss // 2)
    od.line([(215 * ss, cy), (320 * ss, cy)], fill=255, width=3 * ss // 2)
    od.polygon(scaled([(190, 22), (202, 34), (190, 46), (178, 34)], ss), fill=255)
    od.polygon(scaled([(170, 34), (175, 29), (180, 34), (175, 39)], ss), fill=255)
    od.polygon(scaled([(200, 34), (205, 29), (210, 34), (205, 39)], ss), fill=255)
    by = top + word.height + 10 * ss
    od.line([(40 * ss, by), (340 * ss, by)], fill=255, width=2 * ss)
    sub = P.font(P.SERIF_BOLD, 17 * ss)
    label = "LAUNCHER"
    # letter-spaced tagline under the rule
    spacing = 6 * ss
    total = sum(od.textbbox((0, 0), ch, font=sub)[2] for ch in label) + spacing * (len(label) - 1)
    x = (W - total) / 2
    for ch in label:
        od.text((x, by + 8 * ss), ch, font=sub, fill=255)
        x += od.textbbox((0, 0), ch, font=sub)[2] + spacing
    # small diamonds at the ends of the lower rule
    for ex in (34, 346):
        od.polygon(scaled([(ex, by / ss - 5), (ex + 5, by / ss), (ex, by / ss + 5), (ex - 5, by / ss)], ss), fill=255)

    full = Image.new("L", (W, H), 0)
    full.paste(mask, (0, 0))
    full = Image.fromarray(np.maximum(np.asarray(full), np.asarray(orn)))

    # dark outline and drop shadow so it reads on any background
    outline = full.filter(ImageFilter.MaxFilter(2 * ss + 1)).filter(ImageFilter.GaussianBlur(ss))
    shadow = full.filter(ImageFilter.GaussianBlur(4 * ss))
    canvas = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    sh = Image.new("RGBA", (W, H), (10, 2, 4, 0))
    sh.putalpha(shadow.point(lambda a: int(a * 0.75)))
    canvas.alpha_composite(sh, (0, 3 * ss))
    ol = Image.new("RGBA", (W, H), (44, 16, 8, 0))
    ol.putalpha(outline)
    canvas = Image.alpha_composite(canvas, ol)
    # gold with its bands aligned to the word's height
    fill = P.gradient_rows(W, H, [
        (0.0, (255, 236, 170)),
        (word_box[1] / H, (255, 240, 190)),
        ((word_box[1] + word.height * 0.45) / H, (232, 182, 90)),
        ((word_box[1] + word.height * 0.52) / H, (150, 86, 30)),
        ((word_box[1] + word.height * 0.7) / H, (236, 190, 100)),
        ((word_box[1] + word.height) / H, (170, 100, 36)),
        (1.0, (220, 170, 90)),
    ])
    canvas = Image.alpha_composite(canvas, P.rgba_from(fill, full))
    # a thin highlight along the top edge of the strokes
    hi = np.clip(np.asarray(full, float) - np.roll(np.asarray(full, float), 2 * ss, axis=0), 0, 255)
    hil = Image.new("RGBA", (W, H), (255, 250, 225, 0))
    hil.putalpha(Image.fromarray((hi * 0.6).astype(np.uint8)))
    canvas = Image.alpha_composite(canvas, hil)
    # the drawing sits high; centre it in the frame
    centred = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    centred.alpha_composite(canvas, (0, 10 * ss))
    P.save_png(centred.resize((w, h), Image.LANCZOS), out)


def album(out):
    """Cover of the music button: a night sky over hills, a lute and the title."""
    w, h, ss = 123, 131, 4
    W, H = w * ss, h * ss
    arr = P.gradient_rows(W, H, [(0.0, (26, 14, 34)), (0.55, (104, 30, 44)), (0.8, (214, 120, 64)), (1.0, (60, 18, 26))])
    arr += P.glow(W, H, W * 0.5, H * 0.62, W * 0.6, (255, 170, 90), 0.35)
    gen = P.rng(123131)
    hills = S.ridge(W, H * 0.78, 10 * ss, gen, octaves=4, cells=3)
    arr = P.paint(arr, P.mask_layer((W, H), 1, lambda d, s: S.poly(d, [(x, y) for x, y in enumerate(hills)] + [(W, H), (0, H)], 1)), (22, 8, 14))
    stars = P.mask_layer((W, H), 1, lambda d, s: [S.ellipse(d, gen.uniform(0, W), gen.uniform(0, H * 0.45), r, r, 1) for r in gen.uniform(0.8, 2.6, 40)])
    arr = P.paint(arr, stars, (255, 236, 200), 0.85)
    # a crescent moon
    moon = P.mask_layer((W, H), 1, lambda d, s: S.ellipse(d, W * 0.74, H * 0.2, 11 * ss, 11 * ss, 1))
    cut = P.mask_layer((W, H), 1, lambda d, s: S.ellipse(d, W * 0.78, H * 0.18, 10 * ss, 10 * ss, 1))
    crescent = Image.fromarray(np.clip(np.asarray(moon, int) - np.asarray(cut, int), 0, 255).astype(np.uint8))
    arr = P.paint(arr, crescent, P.LIGHT_GOLD)
    # a small castle on the far hill, under the moon
    castle = P.mask_layer((W, H), 1, lambda d, s: S.castle(d, W * 0.74, hills[int(W * 0.74)] + 2 * ss, 0.32 * ss, 1))
    arr = P.paint(arr, castle, (22, 8, 14))

    # a gold lyre in the middle: two curled arms, a yoke, a sound box and strings
    cx, base_y, top_y = W * 0.42, H * 0.74, H * 0.26

    def lyre(d, s):
        w = 4.4 * ss
        for side in (-1, 1):
            pts = []
            for i in range(41):
                t = i / 40
                x = cx + side * (9 * ss + 13 * ss * math.sin(t * math.pi * 0.9))
                y = base_y - (base_y - top_y) * t
                pts.append((x, y))
            d.line(pts, fill=255, width=int(w), joint="curve")
            ex, ey = pts[-1]
            d.ellipse([ex - 4 * ss, ey - 4 * ss, ex + 4 * ss, ey + 4 * ss], fill=255)
        d.line([(cx - 22 * ss, top_y + 9 * ss), (cx + 22 * ss, top_y + 9 * ss)], fill=255, width=int(w))
        d.ellipse([cx - 14 * ss, base_y - 6 * ss, cx + 14 * ss, base_y + 6 * ss], fill=255)
        for k in range(-2, 3):
            x = cx + k * 3.6 * ss
            d.line([(x, top_y + 9 * ss), (x, base_y - 2 * ss)], fill=255, width=max(1, int(ss * 0.8)))

    lyre_m = P.mask_layer((W, H), 1, lyre)
    arr = P.paint(arr, lyre_m.filter(ImageFilter.GaussianBlur(3 * ss)), (20, 4, 8), 0.7)
    arr = P.paint(arr, lyre_m, metal((W, H), bands=False))
    # two notes drifting up to the right
    def notes(d, s):
        for nx, ny, r in ((W * 0.68, H * 0.52, 3.2 * ss), (W * 0.8, H * 0.44, 2.6 * ss)):
            d.ellipse([nx - r * 1.3, ny - r, nx + r * 1.3, ny + r], fill=255)
            d.line([(nx + r * 1.15, ny), (nx + r * 1.15, ny - 13 * ss)], fill=255, width=ss)
            d.line([(nx + r * 1.15, ny - 13 * ss), (nx + r * 1.15 + 5 * ss, ny - 9 * ss)], fill=255, width=ss)

    arr = P.paint(arr, P.mask_layer((W, H), 1, notes), P.LIGHT_GOLD, 0.9)
    # the title at the foot
    f = P.font(P.SERIF_BOLD, 14 * ss)
    title = P.mask_layer((W, H), 1, lambda d, s: d.text((W / 2, H - 13 * ss), "VALMORI", font=f, fill=255, anchor="mm"))
    arr = P.paint(arr, title, P.LIGHT_GOLD)
    # gold frame
    frame = P.mask_layer((W, H), 1, lambda d, s: d.rectangle([2 * ss, 2 * ss, W - 3 * ss, H - 3 * ss], outline=255, width=2 * ss))
    arr = P.paint(arr, frame, P.GOLD)
    arr = P.add_grain(arr, 3, 2.0)
    P.save_png(P.to_image(arr).resize((w, h), Image.LANCZOS), out)


def icon_image(n):
    """A square medallion with the crest, drawn for its own size so small icons stay legible."""
    ss = 8 if n <= 64 else 4
    W = n * ss
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    disc = Image.new("L", (W, W), 0)
    ImageDraw.Draw(disc).ellipse([W * 0.02, W * 0.02, W * 0.98, W * 0.98], fill=255)
    img = Image.alpha_composite(img, P.rgba_from(metal((W, W), bands=False), disc))
    inner = Image.new("L", (W, W), 0)
    ImageDraw.Draw(inner).ellipse([W * 0.1, W * 0.1, W * 0.9, W * 0.9], fill=255)
    img = Image.alpha_composite(img, P.rgba_from(P.radial(W, W, W * 0.4, W * 0.35, W * 0.6, (196, 28, 44), (60, 8, 18)), inner))
    f = P.font(P.SERIF_BOLD, int(W * 0.62))
    v = Image.new("L", (W, W), 0)
    vd = ImageDraw.Draw(v)
    vd.text((W / 2, W * 0.53), "V", font=f, fill=255, anchor="mm")
    img = Image.alpha_composite(img, P.rgba_from(metal((W, W)), v))
    return img.resize((n, n), Image.LANCZOS)


def icons(out_dir):
    for n in (16, 24, 32, 48, 64, 256):
        P.save_png(icon_image(n), f"{out_dir}/icon-{n}.png")


if __name__ == "__main__":
    ui = sys.argv[1]
    logo(f"{ui}/assets/logo.png")
    crest(f"{ui}/assets/crest.png")
    album(f"{ui}/assets/album.png")
    icons(f"{ui}/icons")
