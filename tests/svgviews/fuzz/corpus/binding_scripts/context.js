// A binding script that reports the context text the control tree hands it.
function property (v, c) { return c + ":" + v; }
