"""Shared drawing helpers for the launcher's pictures: palette, gradients,
supersampled shapes and a PNG writer that always gives 8-bit, non-interlaced
files (the build serves them as they are)."""
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

# The page's palette, so the pictures sit well on it.
CREAM = (255, 235, 188)
GOLD = (229, 183, 93)
LIGHT_GOLD = (255, 228, 155)
DARK_GOLD = (157, 91, 29)

SERIF_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"


def font(path, size):
    return ImageFont.truetype(path, size)


def rng(seed):
    return np.random.default_rng(seed)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def gradient_rows(width, height, stops):
    """Vertical gradient as an RGB float array. stops: [(position 0..1, colour)]."""
    ys = np.linspace(0.0, 1.0, height)
    out = np.zeros((height, width, 3), dtype=np.float64)
    pos = [p for p, _ in stops]
    for c in range(3):
        col = np.interp(ys, pos, [s[1][c] for s in stops])
        out[:, :, c] = col[:, None]
    return out


def radial(width, height, cx, cy, radius, inner, outer, power=1.0):
    """Radial blend from inner (at cx, cy) to outer (at radius), as an RGB float array."""
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float64)
    d = np.sqrt((xx - cx) ** 2 + (yy - cy) ** 2) / radius
    t = np.clip(d, 0.0, 1.0) ** power
    out = np.empty((height, width, 3))
    for c in range(3):
        out[:, :, c] = inner[c] + (outer[c] - inner[c]) * t
    return out


def glow(width, height, cx, cy, radius, colour, strength):
    """Additive soft light: RGB float array to add to a picture."""
    yy, xx = np.mgrid[0:height, 0:width].astype(np.float64)
    d2 = ((xx - cx) ** 2 + (yy - cy) ** 2) / (radius * radius)
    k = np.exp(-d2 * 2.5) * strength
    return np.stack([k * colour[0], k * colour[1], k * colour[2]], axis=-1)


def to_image(arr):
    return Image.fromarray(np.clip(np.rint(arr), 0, 255).astype(np.uint8), "RGB")


def rgba_from(fill, mask):
    """Combines an RGB float array with an 8-bit alpha mask."""
    out = to_image(fill).convert("RGBA")
    out.putalpha(mask)
    return out


def add_grain(arr, seed, amount):
    """A little film grain hides gradient banding."""
    noise = rng(seed).normal(0.0, amount, arr.shape[:2])
    return arr + noise[:, :, None]


def vignette(arr, strength, power=2.0):
    h, w = arr.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    d = np.sqrt(((xx - w / 2) / (w / 2)) ** 2 + ((yy - h / 2) / (h / 2)) ** 2) / np.sqrt(2)
    k = 1.0 - strength * np.clip(d, 0, 1) ** power
    return arr * k[:, :, None]


def mask_layer(size, scale, draw_fn):
    """Draws a shape on a supersampled 8-bit mask, then shrinks it (anti-aliasing)."""
    w, h = size
    big = Image.new("L", (w * scale, h * scale), 0)
    draw_fn(ImageDraw.Draw(big), scale)
    return big.resize((w, h), Image.LANCZOS)


def paint(arr, mask, colour, opacity=1.0):
    """Paints a flat colour (or an RGB array) through an 8-bit mask onto arr."""
    m = np.asarray(mask, dtype=np.float64)[:, :, None] / 255.0 * opacity
    col = np.asarray(colour, dtype=np.float64)
    return arr * (1.0 - m) + col * m


def blur_mask(mask, radius):
    return mask.filter(ImageFilter.GaussianBlur(radius))


def save_png(img, path):
    """8-bit RGB or RGBA, never interlaced, written the same way every time."""
    if img.mode not in ("RGB", "RGBA"):
        img = img.convert("RGBA" if "A" in img.mode else "RGB")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, format="PNG", optimize=True, compress_level=9)
