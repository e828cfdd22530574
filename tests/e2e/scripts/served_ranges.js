// The page's own files are answered as a web server answers: the length,
// Accept-Ranges and the byte ranges asked for, each with its status and
// Content-Range, the bytes being those of the whole file.
const whole = new Uint8Array(await (await fetch("audio/valmori.mp3")).arrayBuffer());
const size = whole.length;
const cases = [
  { range: null, status: 200, contentRange: null, from: 0, length: size },
  { range: "bytes=0-99", status: 206, contentRange: `bytes 0-99/${size}`, from: 0, length: 100 },
  { range: "bytes=1000-1999", status: 206, contentRange: `bytes 1000-1999/${size}`, from: 1000, length: 1000 },
  { range: `bytes=${size - 1}-`, status: 206, contentRange: `bytes ${size - 1}-${size - 1}/${size}`, from: size - 1, length: 1 },
  { range: "bytes=-10", status: 206, contentRange: `bytes ${size - 10}-${size - 1}/${size}`, from: size - 10, length: 10 },
  { range: `bytes=${size}-`, status: 206, contentRange: `bytes */${size}`, from: size, length: 0 },
  { range: `bytes=${size + 1}-`, status: 416, contentRange: `bytes */${size}`, from: 0, length: 0 },
  { range: "bytes=5-1", status: 200, contentRange: null, from: 0, length: size },
  { range: "bytes=0-9,20-29", status: 200, contentRange: null, from: 0, length: size },
];
const failures = [];
for (const c of cases) {
  const answer = await fetch("audio/valmori.mp3", c.range ? { headers: { Range: c.range } } : {});
  const body = new Uint8Array(await answer.arrayBuffer());
  const seen = {
    status: answer.status, contentRange: answer.headers.get("Content-Range"),
    length: answer.headers.get("Content-Length"), acceptRanges: answer.headers.get("Accept-Ranges"),
    type: answer.headers.get("Content-Type"), bytes: body.length,
  };
  const expected = {
    status: c.status, contentRange: c.contentRange, length: String(c.length), acceptRanges: "bytes",
    type: "audio/mpeg", bytes: c.length,
  };
  if (JSON.stringify(seen) !== JSON.stringify(expected)) {
    failures.push(`${c.range}: ${JSON.stringify(seen)} instead of ${JSON.stringify(expected)}`);
  } else if (body.some((byte, i) => byte !== whole[c.from + i])) {
    failures.push(`${c.range}: other bytes than the file's`);
  }
}
return failures.length === 0 ? "PASS ranges" : "FAIL " + failures.join("; ");
