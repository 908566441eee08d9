// A binding script: the number 1 becomes true, anything else false (the engine hands both back as 1 and 0).
function property (v, c) { if (v == 1) return true; return false; }
