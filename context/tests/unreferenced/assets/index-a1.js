import("./page-b2.js");
