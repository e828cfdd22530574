// The launcher's side of image_pixels_bench: a 1024 x 1024 picture's pixels
// read back (rgba) and a picture decoded (fromBytes), with the round trip of
// another call made meanwhile; beside them, the page's own work of the old
// answer, the same pixels as a JSON array of numbers.
const api = window.__VALMORIN__;
const RUNS = 9;
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const timed = async (work) => { const started = performance.now(); await work(); return performance.now() - started; };

const pixels = new Uint8Array(1024 * 1024 * 4);
for (let i = 0; i < pixels.length; ++i) pixels[i] = (i * 2654435761) >>> 24;
const picture = await api.image.new(pixels, 1024, 1024);
const hero = new Uint8Array(await (await fetch("/assets/hero.png")).arrayBuffer());

const rgba = [], rgbaMeanwhile = [], decode = [], decodeMeanwhile = [], reference = [];
for (let run = 0; run < RUNS; ++run) {
  let meanwhile = 0;
  rgba.push(await timed(() => Promise.all([
    picture.rgba().then((read) => { if (read.length !== pixels.length || read[12345] !== pixels[12345]) throw "wrong pixels"; }),
    timed(() => api.app.getName()).then((ms) => { meanwhile = ms; })])));
  rgbaMeanwhile.push(meanwhile);
  decode.push(await timed(() => Promise.all([
    api.image.fromBytes(hero).then((image) => image.close()),
    timed(() => api.app.getName()).then((ms) => { meanwhile = ms; })])));
  decodeMeanwhile.push(meanwhile);
  const text = "[" + Array.prototype.join.call(pixels, ",") + "]";
  reference.push(await timed(async () => { new Uint8Array(JSON.parse(text)); }));
}
await picture.close();
return "PASS " + [median(rgba), median(rgbaMeanwhile), median(decode), median(decodeMeanwhile), median(reference)]
  .map((ms) => ms.toFixed(1)).join(" ");
