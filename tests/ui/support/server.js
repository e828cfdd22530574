// A static server for the page tests: serves the files of config/web_files.txt
// from ui/ with the launcher's own lookup (one trailing "/" dropped, percent-
// decoding, then the path, path.html, path/index.html and finally index.html).
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const ROOT = path.resolve(__dirname, "../../..");
const UI = path.join(ROOT, "ui");

const TYPES = {
  ".html": "text/html",
  ".css": "text/css",
  ".js": "text/javascript",
  ".png": "image/png",
  ".mp3": "audio/mpeg",
  ".md": "text/markdown",
};

function listedFiles() {
  return new Set(
    fs
      .readFileSync(path.join(ROOT, "config/web_files.txt"), "utf8")
      .split("\n")
      .map((line) => line.trim())
      .filter((line) => line && !line.startsWith("#"))
      .map((line) => "/" + line),
  );
}

// Malformed escapes stay as they are; bytes that are not UTF-8 become U+FFFD.
function percentDecode(text) {
  const bytes = [];
  for (let i = 0; i < text.length; i++) {
    const hex = text.slice(i + 1, i + 3);
    if (text[i] === "%" && /^[0-9a-fA-F]{2}$/.test(hex)) {
      bytes.push(parseInt(hex, 16));
      i += 2;
    } else {
      bytes.push(...Buffer.from(text[i], "utf8"));
    }
  }
  return Buffer.from(bytes).toString("utf8");
}

function resolveKey(files, requestPath) {
  let p = requestPath.endsWith("/") ? requestPath.slice(0, -1) : requestPath;
  p = percentDecode(p);
  p = p === "" ? "index.html" : p.startsWith("/") ? p.slice(1) : p;
  return ["/" + p, "/" + p + ".html", "/" + p + "/index.html", "/index.html"].find((key) => files.has(key));
}

// Resolves with { url, close() } once the server listens on a free loopback port.
function startServer() {
  const files = listedFiles();
  const server = http.createServer((request, response) => {
    const requestPath = request.url.split("?")[0].split("#")[0];
    const key = resolveKey(files, requestPath);
    if (!key) {
      response.writeHead(404).end();
      return;
    }
    const body = fs.readFileSync(path.join(UI, key));
    response.writeHead(200, { "Content-Type": TYPES[path.extname(key)] || "application/octet-stream" });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

module.exports = { startServer, resolveKey, percentDecode };
