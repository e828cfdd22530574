// First run: the page stores a value in each of its two browser stores.
localStorage.setItem("valmorin-e2e", "kept");
const db = await new Promise((resolve, reject) => { const r = indexedDB.open("valmorin-e2e", 1); r.onupgradeneeded = () => r.result.createObjectStore("s"); r.onsuccess = () => resolve(r.result); r.onerror = () => reject(String(r.error)); });
await new Promise((resolve, reject) => { const t = db.transaction("s", "readwrite"); t.objectStore("s").put("piste", "k"); t.oncomplete = resolve; t.onerror = () => reject(String(t.error)); });
db.close();
return "PASS stored";
