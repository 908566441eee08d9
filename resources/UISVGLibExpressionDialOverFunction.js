function property (value) { return value == 1 ? true : false; }
