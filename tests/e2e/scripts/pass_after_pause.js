// Keeps the window open a little while, for the starts that come meanwhile.
await new Promise((resolve) => setTimeout(resolve, 3000));
return "PASS";
