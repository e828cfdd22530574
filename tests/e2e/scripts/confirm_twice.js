// The replaced confirm: a native OK/Cancel box whose answer is a promise.
// The test presses Return (OK), then Escape (Cancel).
const ok = await window.confirm("Continuer ?");
const cancelled = await window.confirm("Encore ?");
return (ok === true && cancelled === false) ? "PASS" : "FAIL " + ok + " " + cancelled;
