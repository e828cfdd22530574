"""Procedural shapes shared by the scenes: noisy ridges, trees, towers, birds,
and simple figures. Every function draws on a supersampled ImageDraw at `s`
times the picture's scale."""
import math

import numpy as np


def value_noise_1d(n, cells, gen):
    """Smooth 1-D noise of n samples built from `cells` random control points."""
    pts = gen.uniform(-1.0, 1.0, cells + 2)
    x = np.linspace(0, cells, n)
    i = np.floor(x).astype(int)
    f = x - i
    f = f * f * (3 - 2 * f)
    return pts[i] * (1 - f) + pts[i + 1] * f


def ridge(width, base, amplitude, gen, octaves=5, roughness=0.5, cells=4):
    """Heights (y for each x) of a hill line, fractal value noise."""
    y = np.zeros(width)
    amp = amplitude
    c = cells
    for _ in range(octaves):
        y += value_noise_1d(width, c, gen) * amp
        amp *= roughness
        c *= 2
    return base + y


def pine(d, x, ground, h, s, fill=255):
    """A pine tree: stacked triangles on a short trunk."""
    w = h * 0.42
    d.rectangle([(x - h * 0.04) * s, (ground - h * 0.18) * s, (x + h * 0.04) * s, ground * s], fill=fill)
    tiers = 4
    for t in range(tiers):
        top = ground - h + t * h * 0.2
        bottom = top + h * 0.42
        half = w * (0.45 + 0.18 * t)
        d.polygon([(x * s, top * s), ((x + half) * s, bottom * s), ((x - half) * s, bottom * s)], fill=fill)


def round_tree(d, x, ground, h, s, fill=255):
    d.rectangle([(x - h * 0.05) * s, (ground - h * 0.45) * s, (x + h * 0.05) * s, ground * s], fill=fill)
    r = h * 0.33
    for dx, dy, k in ((0, -0.68, 1.0), (-0.22, -0.52, 0.8), (0.22, -0.55, 0.85)):
        cx, cy = x + dx * h, ground + dy * h
        rr = r * k
        d.ellipse([(cx - rr) * s, (cy - rr) * s, (cx + rr) * s, (cy + rr) * s], fill=fill)


def crenellated_tower(d, x, ground, w, h, s, roof=True, fill=255):
    d.rectangle([(x - w / 2) * s, (ground - h) * s, (x + w / 2) * s, ground * s], fill=fill)
    if roof:
        d.polygon([((x - w * 0.62) * s, (ground - h) * s), (x * s, (ground - h - w * 1.3) * s),
                   ((x + w * 0.62) * s, (ground - h) * s)], fill=fill)
        # a pennant on the spire
        top = ground - h - w * 1.3
        d.line([(x * s, top * s), (x * s, (top - w * 0.5) * s)], fill=fill, width=max(1, int(s * 0.8)))
        d.polygon([(x * s, (top - w * 0.5) * s), ((x + w * 0.45) * s, (top - w * 0.38) * s),
                   (x * s, (top - w * 0.26) * s)], fill=fill)
    else:
        n = 4
        cw = w / (2 * n - 1)
        for i in range(n):
            cx = x - w / 2 + i * 2 * cw
            d.rectangle([cx * s, (ground - h - cw * 1.2) * s, (cx + cw) * s, (ground - h) * s], fill=fill)


def castle(d, x, ground, scale, s, fill=255):
    """A small hill-top castle: curtain wall, keep and corner towers."""
    k = scale
    d.rectangle([(x - 34 * k) * s, (ground - 16 * k) * s, (x + 34 * k) * s, ground * s], fill=fill)
    for i in range(9):
        cx = x - 34 * k + i * 8.5 * k
        d.rectangle([cx * s, (ground - 20 * k) * s, (cx + 4 * k) * s, (ground - 15 * k) * s], fill=fill)
    crenellated_tower(d, x, ground - 10 * k, 16 * k, 30 * k, s, roof=True, fill=fill)
    crenellated_tower(d, x - 34 * k, ground, 9 * k, 30 * k, s, roof=True, fill=fill)
    crenellated_tower(d, x + 34 * k, ground, 9 * k, 27 * k, s, roof=True, fill=fill)
    crenellated_tower(d, x + 15 * k, ground - 12 * k, 8 * k, 18 * k, s, roof=False, fill=fill)


def bird(d, x, y, span, s, fill=255):
    """A gull-wing 'v' seen from afar."""
    w = max(1, int(span * 0.16 * s))
    half = span / 2
    d.arc([(x - half) * s, (y - span * 0.2) * s, x * s, (y + span * 0.35) * s], 200, 330, fill=fill, width=w)
    d.arc([x * s, (y - span * 0.2) * s, (x + half) * s, (y + span * 0.35) * s], 210, 340, fill=fill, width=w)


def poly(d, pts, s, fill=255):
    d.polygon([(px * s, py * s) for px, py in pts], fill=fill)


def ellipse(d, cx, cy, rx, ry, s, fill=255):
    d.ellipse([(cx - rx) * s, (cy - ry) * s, (cx + rx) * s, (cy + ry) * s], fill=fill)


def thick_line(d, a, b, width, s, fill=255):
    d.line([(a[0] * s, a[1] * s), (b[0] * s, b[1] * s)], fill=fill, width=max(1, int(round(width * s))))
    r = width / 2
    for p in (a, b):
        ellipse(d, p[0], p[1], r, r, s, fill)


def figure(d, x, ground, h, s, pose="stand", fill=255):
    """A stylised standing person, h tall, facing right; returns the hand point
    of the forward arm so that callers can attach a weapon or a mug."""
    head_r = h * 0.075
    neck = ground - h + head_r * 2.1
    hip = ground - h * 0.47
    ellipse(d, x, ground - h + head_r, head_r, head_r * 1.05, s, fill)
    # torso: a slightly tapered cloak
    poly(d, [(x - h * 0.09, neck), (x + h * 0.09, neck), (x + h * 0.12, hip + h * 0.05),
             (x - h * 0.13, hip + h * 0.05)], s, fill)
    leg_w = h * 0.065
    if pose == "stride":
        thick_line(d, (x - h * 0.04, hip), (x - h * 0.16, ground - leg_w / 2), leg_w, s, fill)
        thick_line(d, (x + h * 0.04, hip), (x + h * 0.17, ground - leg_w / 2), leg_w, s, fill)
    else:
        thick_line(d, (x - h * 0.05, hip), (x - h * 0.07, ground - leg_w / 2), leg_w, s, fill)
        thick_line(d, (x + h * 0.05, hip), (x + h * 0.07, ground - leg_w / 2), leg_w, s, fill)
    shoulder = (x + h * 0.06, neck + h * 0.04)
    arm_w = h * 0.055
    if pose == "raise":
        hand = (x + h * 0.2, ground - h * 1.02)
    elif pose == "reach":
        hand = (x + h * 0.3, neck + h * 0.06)
    elif pose == "toast":
        hand = (x + h * 0.16, neck - h * 0.05)
    else:
        hand = (x + h * 0.2, neck + h * 0.24)
    thick_line(d, shoulder, hand, arm_w, s, fill)
    back = (x - h * 0.06, neck + h * 0.04)
    thick_line(d, back, (x - h * 0.14, hip - h * 0.02), arm_w, s, fill)
    return hand


def star_points(cx, cy, r_out, r_in, n, rot=-math.pi / 2):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = rot + i * math.pi / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts
