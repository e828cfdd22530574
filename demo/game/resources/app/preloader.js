// Valmorin twins stdio bridge v1
// Demo bridge entry: the stand-in client reads its commands itself, so this
// file only marks the client as prepared for the twin sessions.
