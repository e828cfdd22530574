// Never ends by itself. The promise is kept on the page: one nothing refers
// to is collected with its handlers, and the launcher then takes the call as
// ended ("Completion handler for function call is no longer reachable").
window.stayOpen = new Promise(() => {});
await window.stayOpen;
