// Second run: both values are still there.
const kept = localStorage.getItem("valmorin-e2e");
const db = await new Promise((resolve, reject) => { const r = indexedDB.open("valmorin-e2e", 1); r.onsuccess = () => resolve(r.result); r.onerror = () => reject(String(r.error)); });
const value = await new Promise((resolve) => { const g = db.transaction("s").objectStore("s").get("k"); g.onsuccess = () => resolve(g.result); g.onerror = () => resolve("error"); });
return (kept === "kept" && value === "piste" ? "PASS " : "FAIL ") + kept + " " + value;
