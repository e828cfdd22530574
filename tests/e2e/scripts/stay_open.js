// Never ends by itself.
await new Promise(() => {});
