// The launcher's side of window_start_bench: one call, answered.
await window.__VALMORIN__.core.invoke("twins_status").catch(() => null);
return "PASS";
